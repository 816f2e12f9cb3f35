// The sweep scheduler: formulas marked for the recalculation wait in a list until a sweep takes
// them; during a sweep they are visited in sweep order through a heap, and a formula marked
// ahead of the cell being visited joins this sweep, one behind it the next.
//
// What holds, and what the code relies on:
//  1. A formula is marked when it carries DIRTY; a marked formula is on waiting or this_sweep,
//     or the next sweep is a whole one (which visits every formula and clears every mark).
//  2. A cell is visited at most once a sweep, however often it was marked: keys only grow
//     during a sweep, and a key equal to the one just visited is passed by.
//  3. A released record (on the deleted-cell list) is never visited: marking passes it by, and
//     a record released after it was marked is dropped when its turn comes.
//  4. Keys are taken when a sweep begins, not when a cell is marked: rows and columns may move
//     between the two.
//  5. Marking more than needed costs time only; a formula left unmarked after what it reads
//     changed is a fault (the readers index answers for that, depend.h).
#include "eval/sweep.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "eval/depend.h"
#include "model/cell_table.h"
#include "model/globals.h"

namespace {

// Sweep order: by rows the row leads, by columns the column does.
uint64_t sweep_key(int row, int column) {
    uint64_t r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(column);
    return calc_order == BY_COLUMNS ? (c << 32) | r : (r << 32) | c;
}

struct visit {
    uint64_t key; // in sweep order
    cell *c;
    bool operator>(const visit &o) const { return key > o.key; }
};

struct sweep_state {
    bool whole_next = false;
    std::vector<cell *> waiting;   // marked for the next sweep
    std::vector<visit> this_sweep; // a min-heap
    bool sweeping = false;
    int64_t current_key = -1; // key of the cell being visited
};
sweep_state sw;

} // namespace

void sweep_mark(cell *c) {
    if (c->expression == nullptr || (c->flags & (DIRTY | ON_DELETE_LIST))) return;
    c->flags |= DIRTY;
    uint64_t k = sweep_key(c->row(), c->column());
    if (sw.sweeping && static_cast<int64_t>(k) > sw.current_key) {
        sw.this_sweep.push_back(visit{k, c});
        std::push_heap(sw.this_sweep.begin(), sw.this_sweep.end(), std::greater<visit>());
    } else {
        sw.waiting.push_back(c);
    }
}

void sweep_mark_anew(cell *c) {
    c->flags &= ~DIRTY;
    sweep_mark(c);
}

void sweep_forget_marks() {
    sw.waiting.clear();
}

sweep_kind depend_begin_sweep() {
    depend_prepare_sweep();
    sw.this_sweep.clear();
    // A marked share of the used sheet this large is visited faster in one ordered pass.
    int64_t area = int64_t{max_used_row + 1} * (max_used_col + 1);
    if (sw.whole_next || static_cast<int64_t>(sw.waiting.size()) * 4 > area) {
        sw.whole_next = false;
        sw.waiting.clear();
        sw.sweeping = false;
        return SWEEP_WHOLE;
    }
    // The keys are taken now: rows and columns may have moved since the cells were marked.
    for (cell *c : sw.waiting)
        sw.this_sweep.push_back(visit{sweep_key(c->row(), c->column()), c});
    sw.waiting.clear();
    std::make_heap(sw.this_sweep.begin(), sw.this_sweep.end(), std::greater<visit>());
    sw.current_key = -1;
    sw.sweeping = !sw.this_sweep.empty();
    return sw.sweeping ? SWEEP_MARKED : SWEEP_NOTHING;
}

void depend_sweep_whole_next() {
    sw.whole_next = true;
}

cell *depend_next(int *row, int *column) {
    while (!sw.this_sweep.empty()) {
        std::pop_heap(sw.this_sweep.begin(), sw.this_sweep.end(), std::greater<visit>());
        visit v = sw.this_sweep.back();
        sw.this_sweep.pop_back();
        // A cell is visited once a sweep, however often it was marked; a released one not at all.
        if (static_cast<int64_t>(v.key) == sw.current_key) continue;
        cell *c = v.c;
        if ((c->flags & (DIRTY | ON_DELETE_LIST)) != DIRTY) continue;
        c->flags &= ~DIRTY;
        if (c->expression == nullptr) continue;
        sw.current_key = static_cast<int64_t>(v.key);
        *row = c->row();
        *column = c->column();
        return c;
    }
    sw.sweeping = false;
    return nullptr;
}

void depend_keep(cell *c) {
    if (c->flags & DIRTY) return;
    c->flags |= DIRTY;
    sw.waiting.push_back(c);
}

void reset_sweep() {
    sw = sweep_state{};
}

// Speed and memory of the main work at three sheet sizes, printed as one table. Each row shows
// the time per operation and, as per_cell, the time per cell, so growth with size shows at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "edit/rowcol.h"
#include "edit/undo.h"
#include "eval/depend.h"
#include "io/listing.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/journal.h"
#include "recalc/recalc.h"
#include "sheet/parse.h"
#include "sheet/sheet_file.h"
#include "sheet/state.h"
#include "ui/screen.h"
#include "ui/startup.h"
#include "ui/term.h"
#include "ui/term_virtual.h"
#include "workload.h"

namespace {

// The first three grow by ten; the last is the table's full length in one column.
const workload sizes[] = {{250, 40}, {2500, 40}, {25000, 40}, {MAX_ROWS, 1}};
const int tall_sheet = 3;
long loaded_cells = -1;

const workload &size_of(const benchmark::State &state) {
    return sizes[state.range(0)];
}

void load(const workload &w) {
    const std::string &path = workload_file(w);
    reset_all_state();
    read_data_file(path.c_str(), read_mode::merge);
    loaded_cells = w.cells();
}

void ensure_loaded(const workload &w) {
    if (loaded_cells != w.cells()) load(w);
}

void per_cell(benchmark::State &state, long cells) {
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["per_cell"] = benchmark::Counter(static_cast<double>(cells),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_load(benchmark::State &state) {
    const workload &w = size_of(state);
    workload_file(w);
    for (auto _ : state)
        load(w);
    per_cell(state, w.cells());
}

void BM_recalc_after_change(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    for (auto _ : state) {
        cell *a0 = cell_at(0, 0);
        journal_cell(a0);
        a0->value += 1;
        recalc_all();
    }
    per_cell(state, w.cells());
}

void BM_recalc_unchanged(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    recalc_all();
    for (auto _ : state)
        recalc_all();
    per_cell(state, w.cells());
}

void BM_save(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    std::string path = scratch_path("saved.dat");
    for (auto _ : state)
        write_data_file(path.c_str(), 0, 0, max_used_row, max_used_col);
    per_cell(state, w.cells());
}

void BM_listing(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    std::string path = scratch_path("listing.txt");
    for (auto _ : state)
        printfile(path.c_str(), 0, 0, max_used_row, max_used_col);
    per_cell(state, w.cells());
}

// The edit workloads: one let of a cell and the recalculation after it, as a line of a script
// costs. Every iteration gives the cell a new number, so its readers always change.
void edit(benchmark::State &state, const std::string &where) {
    long k = 0;
    for (auto _ : state) {
        std::string line = "let " + where + " = " + std::to_string(++k % 1000);
        parse_text(line.c_str());
        recalc_all();
    }
    state.counters["cells"] = static_cast<double>(size_of(state).cells());
}

// A cell nobody reads, in the column beside the sheet.
void BM_edit_unread(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    edit(state, std::string(column_name(w.cols)) + "5");
}

// A number of the last row: the formula to its right reads it, and nothing reads that.
void BM_edit_one_reader(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    std::string where = "C";
    where += std::to_string(w.rows - 1);
    edit(state, where);
}

// The head of a chain of 1,000 formulas, each reading the one above, two columns beside the
// sheet.
void BM_edit_chain_head(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    std::string column = column_name(w.cols + 1);
    if (cell_if_any(999, w.cols + 1) == nullptr) {
        for (int r = 1; r < 1000; r++) {
            std::string line =
                "let " + column + std::to_string(r) + " = " + column + std::to_string(r - 1) + "+1";
            parse_text(line.c_str());
        }
        recalc_all();
    }
    edit(state, column + "0");
}

// The last step taken back and given again, each followed by its recalculation.
void undo_and_redo() {
    undo_steps(1);
    recalc_all();
    redo_steps(1);
    recalc_all();
}

// One let of a cell read by one formula as a step of the undo history, then undone and redone:
// each costs what the edit costs, whatever the size of the sheet. history_bytes is what the
// step keeps.
void BM_edit_undo_redo(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    std::string where = "C" + std::to_string(w.rows - 1);
    long k = 0;
    size_t kept = 0;
    for (auto _ : state) {
        std::string line = "let " + where + " = " + std::to_string(++k % 1000);
        size_t before = journal_bytes();
        perform_line(line.c_str());
        kept = journal_bytes() - before;
        recalc_all();
        undo_and_redo();
    }
    state.counters["cells"] = static_cast<double>(w.cells());
    state.counters["history_bytes"] = static_cast<double>(kept);
}

// One row deleted as a step, then undone and redone; history_bytes is what the step keeps: the
// row's cells and the formulas it re-pointed, not the sheet.
void BM_delete_row_undo_redo(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    size_t kept = 0;
    for (auto _ : state) {
        cursor_row = 1;
        cursor_col = 0;
        size_t before = journal_bytes();
        journal_begin();
        delete_rows(1);
        journal_end();
        kept = journal_bytes() - before;
        recalc_all();
        undo_and_redo();
    }
    loaded_cells = -1;
    state.counters["cells"] = static_cast<double>(w.cells());
    state.counters["history_bytes"] = static_cast<double>(kept);
}

// Row commands near the top of the sheet, with the recalculation that follows them, as a
// command of a script costs. Row 1, not row 0: every formula of the sheet reads $A$0, so taking
// row 0 away changes what every formula reads, and all of them are evaluated again.
void row_command(benchmark::State &state, void (*command)(int)) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    recalc_all();
    for (auto _ : state) {
        cursor_row = 1;
        cursor_col = 0;
        command(1);
        recalc_all();
    }
    loaded_cells = -1; // the sheet is no longer the generated one
    per_cell(state, w.cells());
}

void BM_delete_row(benchmark::State &state) {
    row_command(state, delete_rows);
}

void BM_insert_row(benchmark::State &state) {
    row_command(state, insert_rows);
}

// A script of lets of numbers to random cells, with autocalc on (the last range argument 1) or
// off (0); the two are compared. On a generated sheet (first argument its size), 20,000 lines:
// a number put in a chain changes the formulas below and to the right of it, which every way of
// recalculating evaluates (evaluated_per_line counts them). On an empty sheet (first argument
// -1), 200,000 lines over the area of the largest generated sheet.
void BM_random_lets(benchmark::State &state) {
    bool empty_sheet = state.range(0) < 0;
    const workload &w = sizes[empty_sheet ? 2 : state.range(0)];
    bool recalculate = state.range(1) != 0;
    std::mt19937 rng(11);
    std::vector<std::string> lines;
    for (int i = 0; i < (empty_sheet ? 200000 : 20000); i++) {
        int col = static_cast<int>(rng() % static_cast<unsigned>(w.cols));
        int row = static_cast<int>(rng() % static_cast<unsigned>(w.rows));
        lines.push_back("let " + std::string(column_name(col)) + std::to_string(row) + " = " +
                        std::to_string(rng() % 1000));
    }
    long evaluated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (empty_sheet) {
            reset_all_state();
        } else {
            load(w);
            recalc_all();
        }
        long before = cells_evaluated;
        state.ResumeTiming();
        for (const std::string &line : lines) {
            parse_text(line.c_str());
            if (recalculate) recalc_all();
        }
        evaluated += cells_evaluated - before;
    }
    loaded_cells = -1;
    state.counters["cells"] = empty_sheet ? 0.0 : static_cast<double>(w.cells());
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["evaluated_per_line"] =
        static_cast<double>(evaluated) / static_cast<double>(state.iterations() * lines.size());
}

// A row taken out at the top and put back: every row below moves up and down again.
void BM_delete_insert_row(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    for (auto _ : state) {
        cursor_row = 0;
        cursor_col = 0;
        delete_rows(1);
        insert_rows(1);
    }
    loaded_cells = -1;
    per_cell(state, w.cells());
}

void BM_screen_cursor_move(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    update_screen(true);
    int step = 0;
    for (auto _ : state) {
        cursor_row = (step++ % 2) ? 5 : 6;
        update_screen(false);
    }
    per_cell(state, w.cells());
}

void BM_screen_visible_change(benchmark::State &state) {
    const workload &w = size_of(state);
    ensure_loaded(w);
    cursor_row = cursor_col = 0;
    update_screen(true);
    for (auto _ : state) {
        cell *c = cell_at(2, 2);
        c->value += 1;
        c->flags |= CHANGED;
        update_screen(true);
    }
    per_cell(state, w.cells());
}

// Peak resident memory of loading one size, measured in a fresh process of this program so
// that sizes do not share what an earlier load left behind.
long load_and_report(int size) {
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    load(sizes[size]);
    getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) * 1024L;
}

void BM_memory(benchmark::State &state) {
    const workload &w = size_of(state);
    const std::string &path = workload_file(w);
    long bytes = -1;
    for (auto _ : state) {
        std::string command = "/proc/" + std::to_string(getpid()) + "/exe --load-and-report " +
                              std::to_string(state.range(0)) + " '" + path + "'";
        FILE *child = popen(command.c_str(), "r");
        if (child == nullptr || fscanf(child, "%ld", &bytes) != 1) bytes = -1;
        if (child != nullptr) pclose(child);
    }
    if (bytes < 0) state.SkipWithError("the measuring process failed");
    state.counters["cells"] = static_cast<double>(w.cells());
    state.counters["bytes_per_cell"] = static_cast<double>(bytes) / static_cast<double>(w.cells());
}

// Peak resident memory of numbers put at random places of the whole table (A to ZZ, every
// row), each alone in its part of the table: what the table costs a scattered cell.
long scatter_and_report(int cells) {
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    std::mt19937 rng(5);
    for (int i = 0; i < cells; i++) {
        int row = static_cast<int>(rng() % static_cast<unsigned>(MAX_ROWS));
        int col = static_cast<int>(rng() % static_cast<unsigned>(MAX_COLS));
        std::string line = "let " + std::string(column_name(col)) + std::to_string(row) + " = " +
                           std::to_string(i);
        parse_text(line.c_str());
    }
    getrusage(RUSAGE_SELF, &after);
    return (after.ru_maxrss - before.ru_maxrss) * 1024L;
}

void BM_memory_scattered(benchmark::State &state) {
    long bytes = -1;
    for (auto _ : state) {
        std::string command = "/proc/" + std::to_string(getpid()) + "/exe --scatter-and-report " +
                              std::to_string(state.range(0));
        FILE *child = popen(command.c_str(), "r");
        if (child == nullptr || fscanf(child, "%ld", &bytes) != 1) bytes = -1;
        if (child != nullptr) pclose(child);
    }
    if (bytes < 0) state.SkipWithError("the measuring process failed");
    state.counters["cells"] = static_cast<double>(state.range(0));
    state.counters["bytes_per_cell"] =
        static_cast<double>(bytes) / static_cast<double>(state.range(0));
}

// Baselines: merely touching the data.
void BM_baseline_tokenize(benchmark::State &state) {
    const workload &w = size_of(state);
    const std::string &path = workload_file(w);
    long tokens = 0;
    for (auto _ : state) {
        FILE *in = fopen(path.c_str(), "r");
        char line[1024];
        while (fgets(line, sizeof line, in) != nullptr)
            for (char *t = strtok(line, " \t\n"); t != nullptr; t = strtok(nullptr, " \t\n"))
                tokens++;
        fclose(in);
    }
    benchmark::DoNotOptimize(tokens);
    per_cell(state, w.cells());
}

void BM_baseline_sum(benchmark::State &state) {
    const workload &w = size_of(state);
    std::vector<double> values(static_cast<size_t>(w.formulas()), 1.5);
    for (auto _ : state) {
        double sum = 0;
        for (double v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    per_cell(state, w.cells());
}

void all_sizes(benchmark::internal::Benchmark *b) {
    b->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
}

void timed(benchmark::internal::Benchmark *b) {
    all_sizes(b->MinTime(0.2));
}

} // namespace

BENCHMARK(BM_baseline_tokenize)->Apply(timed);
BENCHMARK(BM_baseline_sum)->Apply(timed);
BENCHMARK(BM_load)->Apply(all_sizes)->Iterations(2);
BENCHMARK(BM_recalc_after_change)->Apply(timed);
BENCHMARK(BM_recalc_unchanged)->Apply(timed);
BENCHMARK(BM_save)->Apply(timed);
BENCHMARK(BM_listing)->Apply(timed);
BENCHMARK(BM_screen_cursor_move)->Apply(timed);
BENCHMARK(BM_screen_visible_change)->Apply(timed);
BENCHMARK(BM_edit_unread)->Apply(timed);
BENCHMARK(BM_edit_one_reader)->Apply(timed);
BENCHMARK(BM_edit_chain_head)->Apply(timed);
BENCHMARK(BM_edit_undo_redo)->Apply(timed);
BENCHMARK(BM_delete_row)->Apply(all_sizes)->Iterations(10);
BENCHMARK(BM_delete_row_undo_redo)->Apply(all_sizes)->Iterations(3);
BENCHMARK(BM_insert_row)->Apply(all_sizes)->Iterations(10);
BENCHMARK(BM_random_lets)
    ->ArgsProduct({{-1, 0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_memory)->Apply(all_sizes)->Iterations(1);
BENCHMARK(BM_load)->Arg(tall_sheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_delete_insert_row)->Arg(tall_sheet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_memory)->Arg(tall_sheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_memory_scattered)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
    // Everything runs on the in-memory screen, so messages never reach the terminal.
    vterm_set_size(25, 80);
    start_display();
    reset_all_state();
    if (argc == 3 && strcmp(argv[1], "--scatter-and-report") == 0) {
        printf("%ld\n", scatter_and_report(atoi(argv[2])));
        return 0;
    }
    if (argc == 4 && strcmp(argv[1], "--load-and-report") == 0) {
        int size = atoi(argv[2]);
        use_workload_file(sizes[size], argv[3]);
        printf("%ld\n", load_and_report(size));
        return 0;
    }
    // --full-recalc measures the full sweeps of every recalculation, for comparison.
    if (argc > 1 && strcmp(argv[1], "--full-recalc") == 0) {
        full_recalc = true;
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_workload_files();
    return 0;
}

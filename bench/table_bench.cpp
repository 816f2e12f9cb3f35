// Sorting a table: a CSV file of rows of numbers and labels read, then sorted on one key, at
// three sizes (the cost should grow as n log n and stay below the read's); and the whole
// read, sort and write by the vela program beside VisiData doing the same, when it is installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "io/datafile.h"
#include "model/globals.h"
#include "programs.h"
#include "sheet/filekind.h"
#include "sheet/parse.h"
#include "sheet/sheet_file.h"
#include "sheet/state.h"
#include "workload.h"

namespace {

// A header line, then rows of an id, a payee, an amount and a category, as a bank export has.
const std::string &table_file(int rows) {
    static std::string paths[3];
    static int sizes[3];
    for (int i = 0; i < 3; i++)
        if (sizes[i] == rows) return paths[i];
    int slot = 0;
    while (slot < 2 && sizes[slot] != 0)
        slot++;
    std::string path = scratch_path(("table" + std::to_string(rows) + ".csv").c_str());
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr) {
        perror(path.c_str());
        exit(1);
    }
    const char *payees[] = {"Grocer",   "Rent",   "Fuel",    "Cafe",   "Bookshop",
                            "Pharmacy", "Cinema", "Transit", "Bakery", "Hardware"};
    const char *categories[] = {"food", "home", "travel", "leisure", "health"};
    std::mt19937 random(11);
    fputs("id,payee,amount,category\n", out);
    for (int r = 0; r < rows; r++)
        fprintf(out, "%u,%s %u,%.2f,%s\n", random() % 1000000, payees[random() % 10],
                random() % 1000, (static_cast<int>(random() % 200000) - 100000) / 100.0,
                categories[random() % 5]);
    fclose(out);
    paths[slot] = path;
    sizes[slot] = rows;
    return paths[slot];
}

void read_table(int rows) {
    erase_sheet();
    sheet_modified = 0;
    read_file(table_file(rows).c_str(), read_mode::merge);
}

void per_row(benchmark::State &state) {
    state.counters["rows"] = static_cast<double>(state.range(0));
    state.counters["per_row"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_table_read(benchmark::State &state) {
    int rows = static_cast<int>(state.range(0));
    reset_all_state();
    table_file(rows);
    for (auto _ : state)
        read_table(rows);
    per_row(state);
}

// key is the column sorted on: A the ids, B the payees.
void sort_on(benchmark::State &state, const char *key) {
    int rows = static_cast<int>(state.range(0));
    reset_all_state();
    std::string line = "sort A1:D" + std::to_string(rows) + " " + key;
    for (auto _ : state) {
        state.PauseTiming();
        read_table(rows);
        state.ResumeTiming();
        perform_line(line.c_str());
    }
    per_row(state);
}

void BM_sort_numbers(benchmark::State &state) {
    sort_on(state, "A");
}

void BM_sort_labels(benchmark::State &state) {
    sort_on(state, "B");
}

// Each program reads the file and writes it back, once as it is and once sorted on the ids as
// numbers; the difference is what the sort costs it.
void BM_sort_vs_visidata(benchmark::State &state) {
    const int rows = 1000000;
    const std::string &in = table_file(rows);
    std::string vela = vela_program(), out = scratch_path("sorted.csv");
    std::string script = scratch_path("sort.vd");
    FILE *f = fopen(script.c_str(), "w");
    if (f == nullptr) {
        state.SkipWithError("could not write the VisiData script");
        return;
    }
    fputs("sheet\tcol\trow\tlongname\tinput\tkeystrokes\tcomment\n"
          "table1000000\tid\t\ttype-float\t\t%\t\n"
          "table1000000\tid\t\tsort-asc\t\t[\t\n",
          f);
    fclose(f);
    std::string plain_script = scratch_path("plain.vd");
    f = fopen(plain_script.c_str(), "w");
    if (f == nullptr) {
        state.SkipWithError("could not write the VisiData script");
        return;
    }
    fputs("sheet\tcol\trow\tlongname\tinput\tkeystrokes\tcomment\n"
          "table1000000\tid\t\ttype-float\t\t%\t\n",
          f);
    fclose(f);
    std::string put = "put \"" + out + "\"\n";
    std::string sort_put = "sort A1:D" + std::to_string(rows) + " A\n" + put;
    run_figures ours_plain, ours_sorted, theirs_plain, theirs_sorted;
    reset_all_state();
    for (auto _ : state) {
        const char *vela_argv[] = {vela.c_str(), "-b", in.c_str(), nullptr};
        ours_plain = run_program(vela_argv, put.c_str());
        ours_sorted = run_program(vela_argv, sort_put.c_str());
        const char *vd_plain[] = {"vd", "-b",        "-p",       plain_script.c_str(),
                                  "-o", out.c_str(), in.c_str(), nullptr};
        theirs_plain = run_program(vd_plain, "");
        const char *vd_sorted[] = {"vd", "-b",        "-p",       script.c_str(),
                                   "-o", out.c_str(), in.c_str(), nullptr};
        theirs_sorted = run_program(vd_sorted, "");
    }
    if (ours_plain.seconds < 0 || ours_sorted.seconds < 0) {
        state.SkipWithError(("could not run " + vela).c_str());
        return;
    }
    state.counters["vela_read_write_s"] = ours_plain.seconds;
    state.counters["vela_sort_s"] = ours_sorted.seconds - ours_plain.seconds;
    state.counters["vela_MB"] = ours_sorted.megabytes;
    // Without VisiData only our own figures are shown.
    if (theirs_plain.seconds < 0 || theirs_sorted.seconds < 0) return;
    state.counters["vd_read_write_s"] = theirs_plain.seconds;
    state.counters["vd_sort_s"] = theirs_sorted.seconds - theirs_plain.seconds;
    state.counters["vd_MB"] = theirs_sorted.megabytes;
}

void sizes(benchmark::internal::Benchmark *b) {
    b->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
}

} // namespace

BENCHMARK(BM_table_read)->Apply(sizes);
BENCHMARK(BM_sort_numbers)->Apply(sizes);
BENCHMARK(BM_sort_labels)->Apply(sizes);
BENCHMARK(BM_sort_vs_visidata)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// CSV speed and memory: the conversion of one generated CSV file of values by the vela program
// (vela -b in.csv, then put "out.csv") beside the same conversion by ssconvert when it is
// installed, each in a process of its own so that its peak memory is its own; and the reading
// and writing alone, in this process, per field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "io/datafile.h"
#include "io/delimited.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "programs.h"
#include "sheet/filekind.h"
#include "sheet/sheet_file.h"
#include "sheet/state.h"
#include "workload.h"

namespace {

const int csv_fields_per_row = 10;
// A million fields, or as many whole rows of them as the table holds.
const int csv_rows = MAX_ROWS < 100000 ? MAX_ROWS : 100000;

// Values as exports hold them: integers, doubles at full precision, exponents, empty fields,
// and words that need quotes, hold CJK text, look like formulas or almost like numbers.
const std::string &csv_file() {
    static std::string path;
    if (!path.empty()) return path;
    path = scratch_path("values.csv");
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr) {
        perror(path.c_str());
        exit(1);
    }
    const char *words[] = {"alpha",
                           "\"beta, gamma\"",
                           "\"say \"\"hi\"\"\"",
                           "naïve café",
                           "中文",
                           "x;y",
                           "=SUM(A1:A2)",
                           "@abs(1)",
                           "\"tab\there\"",
                           "a  b",
                           "100 apples",
                           "-",
                           "1e",
                           "0x10"};
    std::mt19937 random(7);
    for (int r = 0; r < csv_rows; r++)
        for (int c = 0; c < csv_fields_per_row; c++) {
            unsigned k = random() % 10;
            if (k < 4)
                fprintf(out, "%ld", static_cast<long>(random() % 2000000) - 1000000);
            else if (k < 6)
                fprintf(out, "%.17g", (random() / 4294967296.0 - 0.5) * 2e6);
            else if (k == 6)
                fprintf(out, "%.3e", random() / 4294967296.0 * 1e300);
            else if (k > 7)
                fputs(words[random() % (sizeof words / sizeof words[0])], out);
            fputc(c + 1 < csv_fields_per_row ? ',' : '\n', out);
        }
    fclose(out);
    return path;
}

void BM_csv_convert_vs_ssconvert(benchmark::State &state) {
    const std::string &in = csv_file();
    std::string vela = vela_program(), out = scratch_path("vela-out.csv"),
                theirs = scratch_path("ssconvert-out.csv");
    std::string put = "put \"" + out + "\"\n";
    run_figures ours, other;
    reset_all_state();
    for (auto _ : state) {
        const char *vela_argv[] = {vela.c_str(), "-b", in.c_str(), nullptr};
        ours = run_program(vela_argv, put.c_str());
        const char *ssconvert_argv[] = {"ssconvert", in.c_str(), theirs.c_str(), nullptr};
        other = run_program(ssconvert_argv, "");
    }
    if (ours.seconds < 0) {
        state.SkipWithError(("could not run " + vela).c_str());
        return;
    }
    state.counters["fields"] = static_cast<double>(csv_rows) * csv_fields_per_row;
    state.counters["vela_s"] = ours.seconds;
    state.counters["vela_cpu_s"] = ours.cpu_seconds;
    state.counters["vela_MB"] = ours.megabytes;
    // Without ssconvert only our own figures are shown.
    if (other.seconds < 0) return;
    state.counters["ssconvert_s"] = other.seconds;
    state.counters["ssconvert_cpu_s"] = other.cpu_seconds;
    state.counters["ssconvert_MB"] = other.megabytes;
    state.counters["times_faster"] = other.seconds / ours.seconds;
    state.counters["times_faster_cpu"] = other.cpu_seconds / ours.cpu_seconds;
    state.counters["memory_share"] = ours.megabytes / other.megabytes;
}

void per_field(benchmark::State &state) {
    double fields = static_cast<double>(csv_rows) * csv_fields_per_row;
    state.counters["fields"] = fields;
    state.counters["per_field"] = benchmark::Counter(
        fields, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_csv_read(benchmark::State &state) {
    const std::string &in = csv_file();
    for (auto _ : state) {
        erase_sheet();
        sheet_modified = 0;
        read_file(in.c_str(), read_mode::merge);
    }
    per_field(state);
}

void BM_csv_write(benchmark::State &state) {
    const std::string &in = csv_file();
    erase_sheet();
    read_file(in.c_str(), read_mode::merge);
    std::string out = scratch_path("written.csv");
    for (auto _ : state) {
        FILE *f = fopen(out.c_str(), "w");
        write_csv(f, 0, 0, max_used_row, max_used_col);
        fclose(f);
    }
    per_field(state);
}

} // namespace

BENCHMARK(BM_csv_read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_csv_write)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_csv_convert_vs_ssconvert)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

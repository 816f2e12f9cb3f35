// Office file speed and memory: the generated sheet of a million cells saved as .xlsx (and as
// .ods), converted by the vela program (vela -b in.xlsx, then put "out.xlsx") beside the same
// conversion by ssconvert when it is installed, each in a process of its own; and reading and
// writing alone, in this process, per cell at three sizes, to show the cost grows linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "io/datafile.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "programs.h"
#include "sheet/filekind.h"
#include "sheet/state.h"
#include "workload.h"

namespace {

const workload office_sizes[] = {{2500, 40}, {10000, 40}, {25000, 40}};

// The workload's sheet as a workbook (or document), made once per size and kind.
const std::string &workbook_of(int size, const std::string &suffix = ".xlsx") {
    static std::string paths[2][3];
    std::string &path = paths[suffix == ".ods"][size];
    if (!path.empty()) return path;
    const workload &w = office_sizes[size];
    path = scratch_path(("sheet-" + std::to_string(w.cells()) + suffix).c_str());
    reset_all_state();
    read_file(workload_file(w).c_str(), read_mode::merge);
    write_file(path.c_str(), 0, 0, max_used_row, max_used_col);
    reset_all_state();
    return path;
}

void convert_vs_ssconvert(benchmark::State &state, const std::string &suffix) {
    const std::string &in = workbook_of(2, suffix);
    std::string vela = vela_program(), out = scratch_path(("vela-out" + suffix).c_str()),
                theirs = scratch_path(("ssconvert-out" + suffix).c_str());
    std::string put = "put \"" + out + "\"\n";
    run_figures ours, other;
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
    state.counters["cells"] = static_cast<double>(office_sizes[2].cells());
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

void per_cell(benchmark::State &state, int size) {
    double cells = static_cast<double>(office_sizes[size].cells());
    state.counters["cells"] = cells;
    state.counters["per_cell"] = benchmark::Counter(
        cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_xlsx_convert_vs_ssconvert(benchmark::State &state) {
    convert_vs_ssconvert(state, ".xlsx");
}
void BM_ods_convert_vs_ssconvert(benchmark::State &state) {
    convert_vs_ssconvert(state, ".ods");
}

void read_kind(benchmark::State &state, const std::string &suffix) {
    int size = static_cast<int>(state.range(0));
    const std::string &in = workbook_of(size, suffix);
    for (auto _ : state) {
        erase_sheet();
        sheet_modified = 0;
        read_file(in.c_str(), read_mode::merge);
    }
    per_cell(state, size);
}

void write_kind(benchmark::State &state, const std::string &suffix) {
    int size = static_cast<int>(state.range(0));
    const std::string &in = workbook_of(size, suffix);
    erase_sheet();
    read_file(in.c_str(), read_mode::merge);
    std::string out = scratch_path(("written" + suffix).c_str());
    for (auto _ : state)
        write_file(out.c_str(), 0, 0, max_used_row, max_used_col);
    per_cell(state, size);
}

void BM_xlsx_read(benchmark::State &state) {
    read_kind(state, ".xlsx");
}
void BM_xlsx_write(benchmark::State &state) {
    write_kind(state, ".xlsx");
}
void BM_ods_read(benchmark::State &state) {
    read_kind(state, ".ods");
}
void BM_ods_write(benchmark::State &state) {
    write_kind(state, ".ods");
}

} // namespace

BENCHMARK(BM_xlsx_convert_vs_ssconvert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xlsx_read)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xlsx_write)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ods_convert_vs_ssconvert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ods_read)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ods_write)->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond);

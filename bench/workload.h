// Generated sheets for the benchmarks: half numbers, half formulas (chains down each column,
// short sums, a few labels), written as data files into a scratch directory.
#pragma once
#include <string>

struct workload {
    int rows;
    int cols;
    long cells() const { return static_cast<long>(rows) * cols; }
    long formulas() const { return cells() / 2; }
};

// The data file of the workload, generated on first use; the path stays valid for the run.
const std::string &workload_file(const workload &w);
// Takes an already generated file for the workload (a measuring child of the benchmark).
void use_workload_file(const workload &w, const std::string &path);
// Removes the scratch directory and everything generated in it.
void remove_workload_files();
// A path in the scratch directory.
std::string scratch_path(const char *name);

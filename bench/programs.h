// Programs run by the benchmarks in processes of their own (vela beside ssconvert), so that each
// one's peak memory is its own.
#pragma once
#include <string>

struct run_figures {
    double seconds = -1;     // wall time
    double cpu_seconds = -1; // user and system time, steadier on a loaded machine
    double megabytes = -1;
};

// Runs the program with the text as its standard input and its output thrown away; the wall
// time, the processor time and the peak resident memory of the process. Negative figures when it
// could not run.
run_figures run_program(const char *const argv[], const char *input);
// The vela program built beside this one.
std::string vela_program();

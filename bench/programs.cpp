// Programs run by the benchmarks in processes of their own.
#include "programs.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "workload.h"

run_figures run_program(const char *const argv[], const char *input) {
    run_figures figures;
    std::string input_path = scratch_path("input.txt");
    FILE *in = fopen(input_path.c_str(), "w");
    if (in == nullptr) return figures;
    fputs(input, in);
    fclose(in);
    // A process forked from this one keeps this one's peak memory as its own, whatever it runs:
    // the program is started by /usr/bin/time, a small process of its own, which gives the
    // program's peak; without it the figure is the larger of the two.
    std::string peak_path = scratch_path("peak.txt");
    std::vector<const char *> args;
    bool timed = access("/usr/bin/time", X_OK) == 0;
    if (timed) args = {"/usr/bin/time", "-f", "%M", "-o", peak_path.c_str()};
    for (const char *const *a = argv; *a != nullptr; a++)
        args.push_back(*a);
    args.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return figures;
    if (child == 0) {
        int stdin_fd = open(input_path.c_str(), O_RDONLY);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(stdin_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execvp(args[0], const_cast<char *const *>(args.data()));
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return figures;
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    figures.megabytes = usage.ru_maxrss / 1024.0;
    if (FILE *peak = timed ? fopen(peak_path.c_str(), "r") : nullptr) {
        long kilobytes;
        if (fscanf(peak, "%ld", &kilobytes) == 1) figures.megabytes = kilobytes / 1024.0;
        fclose(peak);
    }
    return figures;
}

std::string vela_program() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "vela";
    self[n] = '\0';
    std::string path(self);
    return path.substr(0, path.rfind('/') + 1) + "vela";
}

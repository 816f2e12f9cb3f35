// Writes the benchmark sheets. Even columns hold constants, odd columns formulas: every formula
// reads the number to its left, the formula above it (a chain down the column) and $A$0, so
// changing A0 changes every formula; every tenth formula is a short @sum; one cell in a hundred
// is a label.
#include "workload.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

#include "edit/decompile.h"
#include "model/cell_table.h"

namespace {

std::string scratch_dir;
std::map<long, std::string> files;

std::string cell_text(int row, int col) {
    return std::string(column_name(col)) + std::to_string(row);
}

void write_workload(const workload &w, const std::string &path) {
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr) {
        perror(path.c_str());
        exit(1);
    }
    fprintf(out, "# generated sheet %d x %d\n", w.rows, w.cols);
    for (int r = 0; r < w.rows; r++)
        for (int c = 0; c < w.cols; c++) {
            std::string at = cell_text(r, c);
            if ((r * w.cols + c) % 100 == 99) {
                fprintf(out, "leftstring %s = \"label %d\"\n", at.c_str(), r);
            } else if (c % 2 == 0) {
                fprintf(out, "let %s = %d.%d\n", at.c_str(), r % 997, c);
            } else if (r > 2 && r % 10 == 0) {
                fprintf(out, "let %s = @sum(%s:%s)+$A$0\n", at.c_str(),
                        cell_text(r - 3, c - 1).c_str(), cell_text(r - 1, c - 1).c_str());
            } else if (r == 0) {
                fprintf(out, "let %s = %s*2+$A$0\n", at.c_str(), cell_text(r, c - 1).c_str());
            } else {
                fprintf(out, "let %s = %s*2+%s+$A$0\n", at.c_str(), cell_text(r, c - 1).c_str(),
                        cell_text(r - 1, c).c_str());
            }
        }
    fprintf(out, "goto A0\n");
    fclose(out);
}

} // namespace

std::string scratch_path(const char *name) {
    if (scratch_dir.empty()) {
        char pattern[] = "/tmp/vela-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        scratch_dir = pattern;
    }
    return scratch_dir + "/" + name;
}

const std::string &workload_file(const workload &w) {
    auto found = files.find(w.cells());
    if (found != files.end()) return found->second;
    std::string path = scratch_path(("sheet" + std::to_string(w.cells()) + ".dat").c_str());
    write_workload(w, path);
    return files[w.cells()] = path;
}

void use_workload_file(const workload &w, const std::string &path) {
    files[w.cells()] = path;
}

void remove_workload_files() {
    if (scratch_dir.empty()) return;
    std::string command = "rm -rf '" + scratch_dir + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", scratch_dir.c_str());
}

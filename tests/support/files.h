// Test helpers for files: whole-file reads and writes, and scratch directories that vanish
// with everything in them at the end of a test.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

std::string slurp(const std::string &path);
void spit(const std::string &path, const std::string &text);
// Everything the writer puts on a stream, as text.
std::string captured(const std::function<void(FILE *)> &writer);
// Whether anything (a link included) stands at the path.
bool exists(const std::string &path);

struct scratch_dir {
    std::string path;
    scratch_dir();
    ~scratch_dir();
    std::string operator/(const std::string &name) const { return path + "/" + name; }
    // How many names the directory holds (leftover temporary files show here).
    int entries() const;
};

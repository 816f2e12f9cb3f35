// Files in tests.
#include "support/files.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // Streams the whole file through its buffer; a file that cannot be opened yields an empty
    // string, since nothing is read.
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string captured(const std::function<void(FILE *)> &writer) {
    char *buffer = nullptr;
    size_t size = 0;
    // The stream grows the buffer as the writer writes; buffer and size are only final after
    // fclose has flushed them.
    FILE *out = open_memstream(&buffer, &size);
    writer(out);
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

bool exists(const std::string &path) {
    struct stat st;
    // lstat rather than stat, so a link whose target is gone still counts as present.
    return lstat(path.c_str(), &st) == 0;
}

scratch_dir::scratch_dir() {
    char name[] = "/tmp/vela-test-XXXXXX";
    // mkdtemp replaces the six X's in place and creates the directory for its owner only; path
    // copies the name before the array goes away.
    path = mkdtemp(name);
}

scratch_dir::~scratch_dir() {
    // Removes the directory and everything in it; a failing removal fails the test that owned it.
    std::string command = "rm -rf '" + path + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

int scratch_dir::entries() const {
    int count = 0;
    DIR *d = opendir(path.c_str());
    // Skips the two entries every directory lists for itself and its parent.
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) count++;
    closedir(d);
    return count;
}

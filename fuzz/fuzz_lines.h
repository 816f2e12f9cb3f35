// Line filters shared by the fuzz targets: they keep a fuzzer away from the file system and
// from cells so far away that the table would grow to its limit and slow every later input.
#pragma once
#include <cstring>

#include "grammar.hpp"
#include "lang/lexer.h"
#include "lang/parse.h"
#include "model/alloc.h"
#include "model/globals.h"

namespace {

// Commands that read or write files (or run programs through "|" names) are left out: a fuzzer
// must not touch the file system.
bool touches_files(const char *line) {
    static const char *const words[] = {"get", "put", "merge", "write", "tbl"};
    const char *p = line;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        p++;
    size_t n = 0;
    while ((p[n] >= 'A' && p[n] <= 'Z') || (p[n] >= 'a' && p[n] <= 'z'))
        n++;
    for (const char *w : words) {
        if (strlen(w) != n) continue;
        size_t i = 0;
        while (i < n && ((p[i] ^ w[i]) & ~0x20) == 0)
            i++;
        if (i == n) return true;
    }
    return false;
}

// Whether the line in input_line has a number above 1000, which may name a far-away cell: the
// table would grow to the limit and stay that size, and every later input would run slowly.
// The lexer still sees such lines.
bool names_far_cells() {
    bool far = false;
    edit_pos = 0;
    for (int kind = lexer(); kind >= 0; kind = lexer()) {
        if (kind == STRING_LIT) velaxfree(token_value.sval);
        if (kind == INTEGER && token_value.ival > 1000) far = true;
    }
    parse_error_shown = 0;
    return far;
}

} // namespace

// Line filters shared by the fuzz targets. File commands run inside the scratch directory that
// fuzz_reset.h makes the working directory, so a line that names a file must keep to it: the
// name must be written out as a string (a cell's text could be anything), relative, without
// "..", "~" (a home directory) or "|" (a program run by the shell). Every other line passes.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "grammar.hpp"
#include "model/alloc.h"
#include "model/globals.h"
#include "sheet/lexer.h"
#include "sheet/parse.h"

namespace {

bool is_file_command(int token) {
    return token == S_GET || token == S_MERGE || token == S_PUT || token == S_WRITE ||
           token == S_TBL || token == S_MDIR;
}

// A file name that stays inside the working directory and runs nothing. An empty name means
// the current file, which only a read of a name like these can have set.
bool stays_inside(const char *name) {
    return name[0] != '/' && strstr(name, "..") == nullptr && strchr(name, '~') == nullptr &&
           strchr(name, '|') == nullptr;
}

// The command of the line in input_line when it is a file command (S_GET ...), else 0; inside
// tells whether its name stays inside the working directory.
int file_command(bool &inside) {
    lexer_state lex{input_line};
    int first = lexer(&lex);
    int command = is_file_command(first) ? first : 0;
    inside = true;
    if (first == S_CHART) {
        // The chart reads its own words; a quoted name among them is a file it writes.
        const char *quote = strchr(token_value.sval, '"');
        if (quote != nullptr) {
            command = S_CHART;
            std::string name(quote + 1, strcspn(quote + 1, "\""));
            inside = stays_inside(name.c_str());
        }
        velaxfree(token_value.sval);
    } else if (command != 0) {
        int name = lexer(&lex);
        inside = name == STRING_LIT && stays_inside(token_value.sval);
        if (name == STRING_LIT) velaxfree(token_value.sval);
    } else if (first == STRING_LIT) {
        velaxfree(token_value.sval);
    }
    // The rest of the line is read only to leave the lexer at its end.
    for (int token = lexer(&lex); token >= 0; token = lexer(&lex))
        if (token == STRING_LIT) velaxfree(token_value.sval);
    parse_error_shown = false;
    return command;
}

// Copies the text into input_line (cut as a typed line would be) and returns its file command
// as file_command does, or -1 when it names a file outside the working directory.
int copy_line(const char *text, size_t length) {
    if (length > INPUT_LINE_SIZE - 1) length = INPUT_LINE_SIZE - 1;
    memcpy(input_line, text, length);
    input_line[length] = '\0';
    bool inside;
    int command = file_command(inside);
    return inside ? command : -1;
}

} // namespace

// The parser of the command language: one line of input_line, performed as it is read.
#pragma once

// Parses and performs the command in input_line from its start; 0, or 1 on a stack overflow.
int parse_line();

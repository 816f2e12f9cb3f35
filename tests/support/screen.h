// Test helpers for the interface's tests: a virtual screen to type keys on and read back.
#pragma once
#include <string>

// A started virtual screen of the given size, with a fresh sheet.
void start_screen(int lines = 25, int cols = 80);
// Pushes the keys and runs the key loop until every key is used.
void type_keys(const std::string &keys);
std::string screen_line(int row);

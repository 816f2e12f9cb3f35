// The key loop: recalculate when due, update the screen, read a key, act on it.
#pragma once

// Runs until a quit key is typed (or no key can be read any more), then returns.
void run_key_loop();
// True once the keyboard has ended (no key can be read any more).
bool keyboard_gone();
// One key, translated into a command key.
int read_key();

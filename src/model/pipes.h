// Pipes to and from programs run by the commands: data files and listings written to a program,
// and the commands of external functions.
#pragma once
#include <cstdio>

// Runs command by /bin/sh -c, connected to the returned stream; mode "r" reads its output,
// "w" writes its input. Null on failure.
FILE *open_pipe(const char *command, const char *mode);
// Starts argv[0] (looked up in PATH) with the arguments of argv, connected to the returned
// stream as open_pipe does. Null on failure, with errno telling why.
FILE *spawn_pipe(const char *const argv[], const char *mode);
// Closes a stream from open_pipe or spawn_pipe and waits for the program: its wait status, or
// -1 when the stream is not a pipe of ours. A program that was read from may have written on
// the screen, which is drawn again.
int close_pipe(FILE *stream);
// Closes every pipe still open and waits for its program, as close_pipe does: a command cut
// short leaves none behind for the next.
void reset_pipes();

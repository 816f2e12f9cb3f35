// File plumbing shared by data files and listings: outputs to files or programs, backups, the
// home directory, the macro directory and file-name rules.
#pragma once
#include <cstddef>
#include <cstdio>

// No macro directory and no write made to fail, as at start-up.
void reset_files();

// Opens an output. A name beginning (after blanks) with "|" runs the rest as a command line
// of the chosen shell and returns a stream into its input; *to_program becomes true.
// Otherwise *to_program is false, "~" is expanded, a link is followed to the file it names, and an
// existing file is backed up (when that fails the user is asked whether to save anyway). The stream
// writes a temporary file beside the target which close_output puts in its place when that
// keeps the file the same to the user (its only name, owner, group and mode); otherwise, as
// for a file with other links, another owner, or in a directory we may not write, it writes
// the file in place: then a marker "#name~.saving" stands beside the backup until the write
// has completed (see interrupted_save), and without a backup (the user saved anyhow) the old
// text is kept in memory to be put back on failure. What a data file being read may write is
// decided before, by the command that writes.
// Null on failure, with errno telling why.
FILE *open_output(const char *name, bool *to_program);
// Finishes an output. For a file: checks every write and renames the temporary file over the
// target, or, written in place, copies the old text back from the backup after a failure
// (saying where the old text is when even that fails). For a program: waits for it, then (on
// the screen) asks for RETURN and restores the screen. 0 when everything was written, -1
// otherwise (errno tells why; the target file is left as it was).
int close_output(FILE *out, bool to_program);
// Whether the last write in place of the file at path began and never completed (the process
// was killed, or the old text could not be put back): the file may be cut, and backup gets
// the name of the backup that holds its old text. Until a save of the file completes, saving
// it again keeps that backup.
bool interrupted_save(const char *path, char *backup, size_t size);
// After close_output failed on a file written in place whose old text could not be put back:
// "; the old text is in "#name~"", for the failure's message. Empty otherwise.
const char *close_failure_note();

// Copies an existing file (a link: the file it names) to "#name~" beside the name, with the
// same permission bits and, where we may give them, its owner and group. The copy is written
// and synced under a temporary name first, so an older backup survives a failed one. True when
// backed up or nothing to back up, false on failure.
bool make_backup(const char *path);
// For tests: when set to n > 0, the n-th write of a backup copy from now on fails as on a
// full disk (and the setting goes back to 0). 0, the start-up value, leaves writes alone.
extern int io_failing_write;
// Whether two names (after "~" expansion) name the same file: the same device and inode where
// both exist, the same name in the same directory where neither does.
bool same_file(const char *a, const char *b);
// The name with a leading "~" or "~user" replaced by the home directory. The text lives until
// the next call.
const char *expand_home(const char *name);
// The shell for command lines: SHELL, else COMSPEC, else /bin/sh. When shell_switch is
// given it receives the switch that makes the shell run one command ("-c" or "/c").
const char *choose_shell(const char **shell_switch);
// Whether the volume holding the path keeps long file names (always so here).
bool on_long_name_volume(const char *path);
// Rewrites path (a buffer of size bytes) into an 8.3 name unless its volume keeps long names.
void make_short_name(char *path, size_t size);
// The 8.3 shortening itself, applied unconditionally.
void shorten_name(char *path, size_t size);
// Appends suffix to path (a buffer of size bytes, cut if it would overflow) and, for a
// non-empty suffix, applies make_short_name. Returns path.
char *append_suffix(char *path, size_t size, const char *suffix);

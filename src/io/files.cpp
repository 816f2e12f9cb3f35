// File plumbing: outputs that replace their target only when complete (or go to a program),
// backups beside the file, and the file-name rules ("~", "*", 8.3 names) that every command
// naming a file shares.
#include "io/files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/alloc.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/pipes.h"

int io_failing_write = 0;

namespace {

// A file written under no name of its own until it is complete: unnamed where the file system
// allows (a process killed while writing then leaves nothing behind), else a hidden name
// beside its destination that every failure path removes.
struct temp_file {
    int fd;
    bool named;           // the hidden name below is on disk and ours to remove
    char name[PATH_SIZE]; // the hidden name; while unnamed, the pattern for the final link
};

// What close_output must do with a stream that open_output handed out.
enum output_kind { OUT_NONE, OUT_REPLACE, OUT_IN_PLACE, OUT_DIRECT };

struct output_record {
    FILE *stream;
    output_kind kind;
    temp_file temp;         // OUT_REPLACE: the new text, renamed over the target when complete
    char target[PATH_SIZE]; // the file written
    char backup[PATH_SIZE]; // OUT_IN_PLACE: the complete copy of the old text, when one was made
    // The marker that says the file may be cut and the backup holds its old text; removed once
    // this output has completed (or the old text is back), when clear_marker.
    char marker[PATH_SIZE];
    bool clear_marker;
    // OUT_IN_PLACE without a backup: the old text, kept in memory to be put back on failure.
    char *old_text;
    size_t old_size;
};

const int max_streams = 16;
output_record outputs[max_streams];

const int backup_block = 5120;

// Every write of the copies made here goes through this, so that a test can make one fail.
ssize_t counted_write(int fd, const void *data, size_t size) {
    if (io_failing_write > 0 && --io_failing_write == 0) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, data, size);
}

// Copies what remains of `from` to `to`; false on any read or write failure.
bool copy_contents(int from, int to) {
    char block[backup_block];
    for (;;) {
        ssize_t n = read(from, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = counted_write(to, block + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

// An unnamed file can be given a name through its descriptor's entry in /proc.
bool link_by_descriptor(int fd, const char *name) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

// Opens a temporary file in dir for a file named base; 0, or -1 with errno.
int open_temp(const char *dir, const char *base, temp_file &t) {
    t.fd = -1;
    t.named = false;
    if (snprintf(t.name, sizeof t.name, "%s/.%s.XXXXXX", dir, base) >=
        static_cast<int>(sizeof t.name)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    t.fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (t.fd >= 0) {
        if (access("/proc/self/fd", X_OK) == 0) return 0;
        close(t.fd);
    }
    t.fd = mkostemp(t.name, O_CLOEXEC);
    t.named = t.fd >= 0;
    return t.named ? 0 : -1;
}

// Puts the complete temporary file in the place of target (the descriptor stays open);
// 0, or -1 with errno, the temporary then removed.
int commit_temp(temp_file &t, const char *target) {
    if (!t.named) {
        // The file gets a hidden name only for the moment before the rename.
        char *pattern = t.name + strlen(t.name) - 6;
        static const char letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        bool linked = false;
        for (int tries = 0; !linked && tries < 100; tries++) {
            unsigned char random[6];
            if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
                return -1;
            for (int i = 0; i < 6; i++)
                pattern[i] = letters[random[i] % (sizeof letters - 1)];
            linked = link_by_descriptor(t.fd, t.name);
            if (!linked && errno != EEXIST) return -1;
        }
        if (!linked) return -1;
        t.named = true;
    }
    t.named = false;
    if (rename(t.name, target) == 0) return 0;
    int saved = errno;
    unlink(t.name);
    errno = saved;
    return -1;
}

// Forgets a temporary file that will not be used (the descriptor is the caller's to close).
void discard_temp(temp_file &t) {
    if (t.named) unlink(t.name);
    t.named = false;
}

// Gives the file the owner and group of st where we may; else at least its group.
void give_owner(int fd, const struct stat &st) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        (void)ignored;
    }
}

// The backup name "#name~" beside path; false when it does not fit.
bool backup_name(const char *path, char *backup, size_t size) {
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    if (snprintf(backup, size, "%.*s#%s~", static_cast<int>(base - path), path, base) >=
        static_cast<int>(size))
        return false;
    make_short_name(backup, size);
    return true;
}

// The marker "#name~.saving" beside path: while it stands, a write in place of the file was
// begun and has not completed, and the backup holds the text the file had before.
bool marker_name(const char *path, char *marker, size_t size) {
    char backup[PATH_SIZE];
    return backup_name(path, backup, sizeof backup) &&
           snprintf(marker, size, "%s.saving", backup) < static_cast<int>(size);
}

// The whole of a file, in memory (malloc'd) for as long as it is written in place; false when
// it cannot be read or held.
bool read_whole(const char *path, char *&text, size_t &size) {
    text = nullptr;
    size = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    size_t capacity = ok ? static_cast<size_t>(st.st_size) + 1 : 0;
    text = ok ? static_cast<char *>(malloc(capacity)) : nullptr;
    ok = text != nullptr;
    while (ok) {
        if (size == capacity) {
            char *bigger = static_cast<char *>(realloc(text, capacity *= 2));
            if (bigger == nullptr) break;
            text = bigger;
        }
        ssize_t n = read(fd, text + size, capacity - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        size += n;
    }
    close(fd);
    if (!ok) {
        free(text);
        text = nullptr;
    }
    return ok;
}

// What follows the path's last slash (all of it when there is none); the text before it is
// the directory part, slash included.
const char *last_component(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void directory_of(const char *path, char *dir, size_t size) {
    const char *base = last_component(path);
    if (base == path)
        snprintf(dir, size, ".");
    else if (base - path == 1)
        snprintf(dir, size, "/");
    else
        snprintf(dir, size, "%.*s", static_cast<int>(base - path - 1), path);
}

// A directory where anyone may create files but only owners may remove them (such as /tmp):
// there a name may have been planted by another user.
bool in_shared_directory(const char *path) {
    char dir[PATH_SIZE];
    directory_of(path, dir, sizeof dir);
    struct stat st;
    return stat(dir, &st) == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
}

// In a shared directory a name that another user owns may be a trap: it is not written.
bool planted_by_another_user(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0 || st.st_uid == geteuid() || !in_shared_directory(path)) return false;
    errno = EACCES;
    return true;
}

// Follows symbolic links to the name of the file they finally point at (which need not
// exist). 0 on success, -1 on a loop or an overlong name.
int resolve_links(const char *path, char *out, size_t size) {
    char current[PATH_SIZE];
    if (snprintf(current, sizeof current, "%s", path) >= static_cast<int>(sizeof current))
        return -1;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (snprintf(out, size, "%s", current) >= static_cast<int>(size)) return -1;
            return 0;
        }
        char link[PATH_SIZE];
        ssize_t n = readlink(current, link, sizeof link - 1);
        if (n < 0) return -1;
        link[n] = '\0';
        char next[PATH_SIZE];
        int length;
        if (link[0] == '/') {
            length = snprintf(next, sizeof next, "%s", link);
        } else {
            const char *base = last_component(current);
            length = snprintf(next, sizeof next, "%.*s%s", static_cast<int>(base - current),
                              current, link);
        }
        if (length >= static_cast<int>(sizeof next)) return -1;
        memcpy(current, next, sizeof current);
    }
    errno = ELOOP;
    return -1;
}

// A process that ends while outputs are still open (a fatal error in the middle of a save)
// leaves the files it was replacing as they were, and no temporary files beside them.
void remove_unfinished_outputs() {
    for (auto &r : outputs)
        if (r.kind == OUT_REPLACE) discard_temp(r.temp);
}

output_record *free_output_record() {
    static bool cleanup_registered = false;
    if (!cleanup_registered) cleanup_registered = atexit(remove_unfinished_outputs) == 0;
    for (auto &r : outputs)
        if (r.kind == OUT_NONE) return &r;
    errno = EMFILE;
    return nullptr;
}

output_record *output_record_of(FILE *stream) {
    for (auto &r : outputs)
        if (r.kind != OUT_NONE && r.stream == stream) return &r;
    return nullptr;
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Whether a new file renamed over the existing one is, as far as the user can tell, the same
// file: it has no other names, and the directory lets us rename.
bool replaceable(const struct stat &st, const char *dir) {
    return st.st_nlink == 1 && faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) == 0;
}

// Where the text for `path` is written and what close_output does with it. A link is
// followed to the file it names, so it stays a link. An existing file is replaced through a
// temporary file only when the replacement can be the same file to the user (one name, the
// same owner, group and mode); otherwise it is written in place, the backup (when backed_up)
// holding the old text.
FILE *open_output_file(const char *path, bool backed_up) {
    output_record *record = free_output_record();
    if (record == nullptr) return nullptr;
    char target[PATH_SIZE];
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    if (!exists && errno != ENOENT) return nullptr;
    if (exists && S_ISLNK(st.st_mode)) {
        if (resolve_links(path, target, sizeof target) != 0) return nullptr;
        if (planted_by_another_user(target)) return nullptr;
        exists = lstat(target, &st) == 0;
        if (!exists && errno != ENOENT) return nullptr;
    } else {
        snprintf(target, sizeof target, "%s", path);
    }
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO cannot be replaced: it is written as it is.
        FILE *out = fopen(target, "we");
        if (out == nullptr) return nullptr;
        *record = output_record{out, OUT_DIRECT, {-1, false, ""}, "", "", "", false, nullptr, 0};
        return out;
    }
    // A file made read-only is refused, as writing it in place would be: replacing it through
    // its directory must not get round that protection.
    if (exists && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return nullptr;
    char dir[PATH_SIZE];
    directory_of(target, dir, sizeof dir);
    if (!exists || replaceable(st, dir)) {
        temp_file temp;
        if (open_temp(dir, last_component(target), temp) == 0) {
            bool same_owner = true;
            if (exists) {
                give_owner(temp.fd, st);
                struct stat now;
                same_owner =
                    fstat(temp.fd, &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid;
            }
            mode_t mode = exists ? (st.st_mode & 07777) : new_file_mode();
            FILE *out = nullptr;
            if (same_owner && fchmod(temp.fd, mode) == 0) out = fdopen(temp.fd, "w");
            if (out != nullptr) {
                *record = output_record{out, OUT_REPLACE, temp, "", "", "", false, nullptr, 0};
                snprintf(record->target, sizeof record->target, "%s", target);
                return out;
            }
            int saved = errno;
            discard_temp(temp);
            close(temp.fd);
            errno = saved;
            if (!exists || same_owner) return nullptr;
        } else if (!exists) {
            return nullptr;
        }
    }
    // Written in place, the file is cut from the moment it is opened until it is complete.
    // With a backup, a marker beside it says so until then, so that a process killed on the
    // way leaves the backup standing and the next read tells where the old text is; without
    // one, the old text is kept in memory to be put back should the write fail.
    output_record in_place{nullptr, OUT_IN_PLACE, {-1, false, ""}, "", "", "", false, nullptr, 0};
    if (backed_up) {
        if (!backup_name(path, in_place.backup, sizeof in_place.backup) ||
            !marker_name(path, in_place.marker, sizeof in_place.marker)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        int mark = open(in_place.marker, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mark < 0) return nullptr;
        close(mark);
        in_place.clear_marker = true;
    } else if (!read_whole(target, in_place.old_text, in_place.old_size)) {
        return nullptr;
    }
    int fd = open(target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        int saved = errno;
        if (fd >= 0) close(fd);
        free(in_place.old_text);
        errno = saved;
        return nullptr;
    }
    in_place.stream = out;
    snprintf(in_place.target, sizeof in_place.target, "%s", target);
    *record = in_place;
    return out;
}

// Where the old text of the last failed write in place is, when it could not be put back.
char lost_text_note[PATH_SIZE + 40];

// Writes the old text held in memory back over the file; true when all of it is there.
bool write_back(const output_record &record) {
    int to = open(record.target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (to < 0) return false;
    bool restored = true;
    for (size_t done = 0; restored && done < record.old_size;) {
        ssize_t w = counted_write(to, record.old_text + done, record.old_size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            restored = false;
        else
            done += w;
    }
    restored = restored && fsync(to) == 0;
    if (close(to) != 0) restored = false;
    return restored;
}

// After a failed write in place the old text is put back, from the backup or from memory; when
// even that fails the failure's message says where the old text is, and the marker stays.
void restore_old_text(const output_record &record) {
    bool restored;
    if (record.old_text != nullptr) {
        restored = write_back(record);
    } else if (record.backup[0] != '\0') {
        int from = open(record.backup, O_RDONLY | O_CLOEXEC);
        int to = open(record.target, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        restored = from >= 0 && to >= 0 && copy_contents(from, to) && fsync(to) == 0;
        if (to >= 0 && close(to) != 0) restored = false;
        if (from >= 0) close(from);
    } else {
        return;
    }
    if (restored && record.clear_marker) unlink(record.marker);
    if (!restored && record.backup[0] != '\0')
        snprintf(lost_text_note, sizeof lost_text_note, "; the old text is in \"%s\"",
                 record.backup);
}

// Closes a file output. A replacement takes the target's place only when every byte reached
// the disk; a failed write in place puts the old text back.
int close_output_file(FILE *out) {
    lost_text_note[0] = '\0';
    output_record *record = output_record_of(out);
    output_kind kind = record != nullptr ? record->kind : OUT_DIRECT;
    bool failed = fflush(out) != 0;
    int saved = failed ? errno : EIO; // an earlier write failed
    if (ferror(out)) failed = true;
    if (!failed && kind != OUT_DIRECT && fsync(fileno(out)) != 0) {
        failed = true;
        saved = errno;
    }
    if (kind == OUT_REPLACE) {
        if (!failed && commit_temp(record->temp, record->target) != 0) {
            failed = true;
            saved = errno;
        }
        if (failed) discard_temp(record->temp);
    }
    if (fclose(out) != 0 && !failed) {
        failed = true;
        saved = errno;
    }
    if (kind == OUT_IN_PLACE && failed) restore_old_text(*record);
    // The file is complete under its name: the next save may make a new backup.
    if (!failed && record != nullptr && record->clear_marker) unlink(record->marker);
    if (record != nullptr) {
        free(record->old_text);
        record->old_text = nullptr;
        record->kind = OUT_NONE;
    }
    errno = saved;
    return failed ? -1 : 0;
}

} // namespace

void reset_files() {
    set_macro_dir(nullptr);
    io_failing_write = 0;
}

FILE *open_output(const char *name, bool *to_program) {
    while (*name == ' ' || *name == '\t')
        name++;
    *to_program = false;
    if (*name == '|') {
        const char *shell_switch;
        const char *shell = choose_shell(&shell_switch);
        const char *argv[] = {shell, shell_switch, name + 1, nullptr};
        // The program may want the terminal; close_output brings the screen back.
        lend_terminal();
        FILE *out = spawn_pipe(argv, "w");
        if (out == nullptr) {
            int saved = errno;
            take_back_terminal(false);
            show_message("Can't popen output");
            errno = saved;
            return nullptr;
        }
        *to_program = true;
        return out;
    }
    if (*name == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    char path[PATH_SIZE];
    snprintf(path, sizeof path, "%s", expand_home(name));
    // A name cut to fit would be some other file.
    if (strlen(path) >= PATH_SIZE - 1) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    if (planted_by_another_user(path)) return nullptr;
    // After a save that was cut short the file may be cut too: the backup holds its last whole
    // text and stays until a save of the file has completed.
    char backup[PATH_SIZE];
    bool interrupted = interrupted_save(path, backup, sizeof backup);
    struct stat st;
    bool backed_up = interrupted && stat(backup, &st) == 0 && S_ISREG(st.st_mode);
    if (!backed_up) backed_up = make_backup(path);
    if (!backed_up &&
        ask_yes_no("Could not create backup copy, Save anyhow?: (y,n)") != reply::yes) {
        errno = EIO;
        return nullptr;
    }
    FILE *out = open_output_file(path, backed_up);
    output_record *record = out != nullptr ? output_record_of(out) : nullptr;
    if (record != nullptr && interrupted && !record->clear_marker &&
        marker_name(path, record->marker, sizeof record->marker))
        record->clear_marker = true;
    return out;
}

bool interrupted_save(const char *path, char *backup, size_t size) {
    char marker[PATH_SIZE];
    struct stat st;
    return marker_name(path, marker, sizeof marker) && lstat(marker, &st) == 0 &&
           backup_name(path, backup, size);
}

int close_output(FILE *out, bool to_program) {
    if (!to_program) return close_output_file(out);
    bool failed = fflush(out) != 0;
    int saved = failed ? errno : EPIPE; // an earlier write into the pipe failed
    if (ferror(out)) failed = true;
    close_pipe(out);
    take_back_terminal(true);
    errno = saved;
    return failed ? -1 : 0;
}

bool make_backup(const char *path) {
    char backup[PATH_SIZE];
    if (!backup_name(path, backup, sizeof backup)) return false;
    struct stat st;
    if (stat(path, &st) != 0) return errno == ENOENT;
    // Only a regular file has contents worth keeping; a device or FIFO is written in place.
    if (!S_ISREG(st.st_mode)) return true;
    if (planted_by_another_user(backup)) return false;
    int from = open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    // The copy is made under a temporary name: an older backup stays until a new one is whole.
    char dir[PATH_SIZE];
    directory_of(backup, dir, sizeof dir);
    temp_file temp;
    if (open_temp(dir, last_component(backup), temp) != 0) {
        close(from);
        return false;
    }
    give_owner(temp.fd, st);
    bool ok = fchmod(temp.fd, st.st_mode & 07777) == 0 && copy_contents(from, temp.fd) &&
              fsync(temp.fd) == 0 && commit_temp(temp, backup) == 0;
    if (!ok) discard_temp(temp);
    close(from);
    if (close(temp.fd) != 0) ok = false;
    return ok;
}

namespace {

// A name that need not exist, as its directory's canonical path and its last component; false
// when the directory cannot be resolved.
bool canonical_name(const char *path, char *out, size_t size) {
    char dir[PATH_SIZE], real[PATH_MAX];
    directory_of(path, dir, sizeof dir);
    if (realpath(dir, real) == nullptr) return false;
    return snprintf(out, size, "%s/%s", real, last_component(path)) < static_cast<int>(size);
}

} // namespace

bool same_file(const char *a, const char *b) {
    char first[PATH_SIZE], second[PATH_SIZE];
    snprintf(first, sizeof first, "%s", expand_home(a));
    snprintf(second, sizeof second, "%s", expand_home(b));
    struct stat sa, sb;
    bool a_exists = stat(first, &sa) == 0, b_exists = stat(second, &sb) == 0;
    if (a_exists || b_exists)
        return a_exists && b_exists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    char canonical_a[PATH_SIZE], canonical_b[PATH_SIZE];
    if (!canonical_name(first, canonical_a, sizeof canonical_a) ||
        !canonical_name(second, canonical_b, sizeof canonical_b))
        return strcmp(first, second) == 0;
    return strcmp(canonical_a, canonical_b) == 0;
}

const char *expand_home(const char *name) {
    static char expanded[PATH_SIZE];
    char copy[PATH_SIZE];
    snprintf(copy, sizeof copy, "%s", name);
    if (copy[0] != '~') {
        memcpy(expanded, copy, sizeof expanded);
        return expanded;
    }
    const char *rest = strchr(copy, '/');
    if (rest == nullptr) rest = copy + strlen(copy);
    const char *home = nullptr;
    if (rest == copy + 1) {
        home = getenv("HOME");
        if (home == nullptr) home = "";
    } else {
        // ~user names that user's home directory; an unknown user leaves the name as it is.
        char user[PATH_SIZE];
        snprintf(user, sizeof user, "%.*s", static_cast<int>(rest - copy - 1), copy + 1);
        struct passwd *pw = getpwnam(user);
        if (pw == nullptr) {
            memcpy(expanded, copy, sizeof expanded);
            return expanded;
        }
        home = pw->pw_dir;
    }
    size_t home_length = strlen(home);
    while (home_length > 0 && home[home_length - 1] == '/')
        home_length--;
    snprintf(expanded, sizeof expanded, "%.*s%s", static_cast<int>(home_length), home, rest);
    if (expanded[0] == '\0') snprintf(expanded, sizeof expanded, "/");
    return expanded;
}

const char *choose_shell(const char **shell_switch) {
    const char *shell = getenv("SHELL");
    if (shell == nullptr || shell[0] == '\0') shell = getenv("COMSPEC");
    if (shell == nullptr || shell[0] == '\0') shell = "/bin/sh";
    if (shell_switch != nullptr) {
        // The DOS family of shells take their command after "/c".
        static const char *const slash_c_shells[] = {"cmd", "command", "4os2", "4dos"};
        const char *base = shell;
        for (const char *p = shell; *p; p++)
            if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
        size_t length = strcspn(base, ".");
        *shell_switch = "-c";
        for (const char *s : slash_c_shells)
            if (strlen(s) == length && strncasecmp(base, s, length) == 0) *shell_switch = "/c";
    }
    return shell;
}

bool on_long_name_volume(const char *) {
    return true;
}

void make_short_name(char *path, size_t size) {
    if (on_long_name_volume(path)) return;
    shorten_name(path, size);
}

void shorten_name(char *path, size_t size) {
    size_t drive_length = isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' ? 2 : 0;
    const char *last = path + drive_length;
    for (const char *p = last; *p; p++)
        if (*p == '/' || *p == '\\') last = p + 1;
    char head[PATH_SIZE], base[PATH_SIZE], ext[PATH_SIZE];
    snprintf(head, sizeof head, "%.*s", static_cast<int>(last - path), path);
    const char *point = strrchr(last, '.');
    if (point == nullptr) point = last + strlen(last);
    snprintf(base, sizeof base, "%.*s", static_cast<int>(point - last), last);
    snprintf(ext, sizeof ext, "%s", point);
    size_t base_length = strlen(base), ext_length = strlen(ext);
    if (base_length <= 6 && ext_length > 4) {
        // Part of a long extension moves into the base name after "_".
        size_t k = ext_length - 4 < 7 - base_length ? ext_length - 4 : 7 - base_length;
        base[base_length] = '_';
        memcpy(base + base_length + 1, ext + 1, k);
        base[base_length + 1 + k] = '\0';
        memmove(ext + 1, ext + 1 + k, ext_length - k);
    } else if (base_length > 8 && ext_length == 0) {
        snprintf(ext, sizeof ext, ".%.3s", base + 8);
    }
    base[8 < strlen(base) ? 8 : strlen(base)] = '\0';
    if (strlen(ext) > 4) ext[4] = '\0';
    for (char *p = base; *p; p++)
        if (*p == '.') *p = '_';
    snprintf(path, size, "%s%s%s", head, base, ext);
}

char *append_suffix(char *path, size_t size, const char *suffix) {
    size_t length = strnlen(path, size);
    if (length < size) snprintf(path + length, size - length, "%s", suffix);
    if (suffix[0] != '\0') make_short_name(path, size);
    return path;
}

const char *close_failure_note() {
    return lost_text_note;
}

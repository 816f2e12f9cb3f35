// File plumbing: outputs that replace their target only when complete (or go to a program),
// backups beside the file, and the file-name rules ("~", "*", 8.3 names) that every command
// naming a file shares.
#include "io/files.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/datafile.h"
#include "model/alloc.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/pipes.h"

char *macro_dir = nullptr;

namespace {

// What close_output must do with a stream that open_output handed out.
enum output_kind { OUT_NONE, OUT_REPLACE, OUT_DIRECT };

struct output_record {
    FILE *stream;
    output_kind kind;
    char temp[PATH_SIZE];   // the temporary file being written
    char target[PATH_SIZE]; // the file it replaces when complete
};

const int max_streams = 16;
output_record outputs[max_streams];

const int backup_block = 5120;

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
        if (r.kind == OUT_REPLACE) unlink(r.temp);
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

// Where the text for `path` is written and what close_output does with it. The target is
// decided here: a link is followed to the file it names (so it stays a link), except in a
// shared directory, where the link itself is replaced rather than written through.
FILE *open_output_file(const char *path) {
    output_record *record = free_output_record();
    if (record == nullptr) return nullptr;
    char target[PATH_SIZE];
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    if (!exists && errno != ENOENT) return nullptr;
    bool shared = in_shared_directory(path);
    if (exists && S_ISLNK(st.st_mode) && !shared) {
        if (resolve_links(path, target, sizeof target) != 0) return nullptr;
        exists = lstat(target, &st) == 0;
        if (!exists && errno != ENOENT) return nullptr;
    } else {
        snprintf(target, sizeof target, "%s", path);
    }
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // A device or a FIFO cannot be replaced: it is written as it is.
        FILE *out = fopen(target, "we");
        if (out == nullptr) return nullptr;
        *record = output_record{out, OUT_DIRECT, "", ""};
        return out;
    }
    // A file made read-only is refused, as writing it in place would be: replacing it through
    // its directory must not get round that protection.
    if (exists && S_ISREG(st.st_mode) && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
        return nullptr;
    char dir[PATH_SIZE];
    directory_of(target, dir, sizeof dir);
    if (snprintf(record->temp, sizeof record->temp, "%s/.%s.XXXXXX", dir, last_component(target)) >=
        static_cast<int>(sizeof record->temp)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    int fd = mkostemp(record->temp, O_CLOEXEC);
    if (fd < 0) return nullptr;
    mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : new_file_mode();
    if (exists && S_ISREG(st.st_mode)) {
        // The replacement keeps the old file's owner where we may give it (as root, say);
        // elsewhere it simply belongs to us.
        int ignored = fchown(fd, st.st_uid, st.st_gid);
        (void)ignored;
    }
    FILE *out = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        int saved = errno;
        close(fd);
        unlink(record->temp);
        errno = saved;
        return nullptr;
    }
    record->stream = out;
    record->kind = OUT_REPLACE;
    snprintf(record->target, sizeof record->target, "%s", target);
    return out;
}

// Closes a file output; the target is replaced only when every byte reached the disk.
int close_output_file(FILE *out) {
    output_record *record = output_record_of(out);
    bool failed = fflush(out) != 0;
    int saved = failed ? errno : EIO; // an earlier write failed
    if (ferror(out)) failed = true;
    if (!failed && record != nullptr && record->kind == OUT_REPLACE && fsync(fileno(out)) != 0) {
        failed = true;
        saved = errno;
    }
    if (fclose(out) != 0 && !failed) {
        failed = true;
        saved = errno;
    }
    if (record != nullptr && record->kind == OUT_REPLACE) {
        if (!failed && rename(record->temp, record->target) != 0) {
            failed = true;
            saved = errno;
        }
        if (failed) unlink(record->temp);
    }
    if (record != nullptr) record->kind = OUT_NONE;
    errno = saved;
    return failed ? -1 : 0;
}

} // namespace

void set_macro_dir(char *dir) {
    if (macro_dir != nullptr) velaxfree(macro_dir);
    if (dir != nullptr && dir[0] == '\0') {
        velaxfree(dir);
        dir = nullptr;
    }
    macro_dir = dir;
}

FILE *open_output(const char *name, int *pipe_flag) {
    while (*name == ' ' || *name == '\t')
        name++;
    *pipe_flag = 0;
    if (!allowed_while_reading()) {
        errno = EPERM;
        return nullptr;
    }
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
        *pipe_flag = -1;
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
    if (!make_backup(path) &&
        ask_yes_no("Could not create backup copy, Save anyhow?: (y,n)") != 1) {
        errno = EIO;
        return nullptr;
    }
    return open_output_file(path);
}

int close_output(FILE *out, int pipe_flag) {
    if (pipe_flag != -1) return close_output_file(out);
    bool failed = fflush(out) != 0;
    int saved = failed ? errno : EPIPE; // an earlier write into the pipe failed
    if (ferror(out)) failed = true;
    close_pipe(out);
    take_back_terminal(true);
    errno = saved;
    return failed ? -1 : 0;
}

int make_backup(const char *path) {
    char backup[PATH_SIZE];
    const char *base = last_component(path);
    if (snprintf(backup, sizeof backup, "%.*s#%s~", static_cast<int>(base - path), path, base) >=
        static_cast<int>(sizeof backup))
        return 0;
    make_short_name(backup, sizeof backup);
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT ? 1 : 0;
    if (S_ISLNK(st.st_mode)) {
        // A link in a shared directory is not read through: the write replaces the link.
        if (in_shared_directory(path)) return 1;
        if (stat(path, &st) != 0) return errno == ENOENT ? 1 : 0;
    }
    // Only a regular file has contents worth keeping; a device or FIFO is written in place.
    if (!S_ISREG(st.st_mode)) return 1;
    if (planted_by_another_user(backup)) return 0;
    int from = open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0) return 0;
    int to =
        open(backup, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
    if (to < 0) {
        close(from);
        return 0;
    }
    bool ok = fchmod(to, st.st_mode & 07777) == 0;
    char block[backup_block];
    for (;;) {
        ssize_t n = read(from, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) ok = false;
            break;
        }
        if (write(to, block, n) != n) {
            ok = false;
            break;
        }
    }
    close(from);
    if (close(to) != 0) ok = false;
    return ok ? 1 : 0;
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

int on_long_name_volume(const char *) {
    return 1;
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

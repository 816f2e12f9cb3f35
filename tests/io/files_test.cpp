// File plumbing: name rules, backups, outputs that replace their target only when complete,
// and pipes to and from programs.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/files.h"
#include "model/alloc.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/pipes.h"
#include "sheet/sheet_file.h"
#include "support/env.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// An ordinary user, and a group of which that user is a member, for the tests that need
// permission checks: the tests run as root, and a child drops to this user to save.
const uid_t other_user = 65534;
const gid_t other_group = 65534;
const gid_t shared_group = 4242;

// In a forked child (a death test): become other_user, member of shared_group too.
void become_other_user() {
    if (geteuid() != 0) return;
    if (setgroups(1, &shared_group) != 0 || setgid(other_group) != 0 || setuid(other_user) != 0)
        exit(2);
}

// Saves text to name through open_output and close_output; 0 when both worked.
int save_text(const char *name, const char *text) {
    bool flag;
    FILE *out = open_output(name, &flag);
    if (out == nullptr) return -1;
    fputs(text, out);
    return close_output(out, flag);
}

struct stat status_of(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

} // namespace

TEST(FileNames, HomeExpansion) {
    env_var home("HOME", "/home/u");
    EXPECT_STREQ(expand_home("~/x.dat"), "/home/u/x.dat");
    EXPECT_STREQ(expand_home("~"), "/home/u");
    EXPECT_STREQ(expand_home("x~/y"), "x~/y");
    EXPECT_STREQ(expand_home("~no-such-user-here/x"), "~no-such-user-here/x");
    EXPECT_STREQ(expand_home("~root/x"), "/root/x");
    // The result buffer may be passed back in.
    EXPECT_STREQ(expand_home(expand_home("~/a")), "/home/u/a");
    {
        env_var no_home("HOME", nullptr);
        EXPECT_STREQ(expand_home("~/x.dat"), "/x.dat");
        EXPECT_STREQ(expand_home("~"), "/");
    }
    env_var slash("HOME", "/home/v/");
    EXPECT_STREQ(expand_home("~/x"), "/home/v/x");
}

TEST(FileNames, ShellAndSwitch) {
    struct {
        const char *shell, *comspec, *path, *sw;
    } cases[] = {
        {"/bin/bash", nullptr, "/bin/bash", "-c"},
        {nullptr, "C:\\OS2\\CMD.EXE", "C:\\OS2\\CMD.EXE", "/c"},
        {nullptr, "command.com", "command.com", "/c"},
        {"/usr/local/bin/4dos", nullptr, "/usr/local/bin/4dos", "/c"},
        {"/bin/cmdline", nullptr, "/bin/cmdline", "-c"},
        {nullptr, nullptr, "/bin/sh", "-c"},
        {"/bin/zsh", "cmd.exe", "/bin/zsh", "-c"},
    };
    for (auto &c : cases) {
        env_var shell("SHELL", c.shell);
        env_var comspec("COMSPEC", c.comspec);
        const char *sw = nullptr;
        EXPECT_STREQ(choose_shell(&sw), c.path);
        EXPECT_STREQ(sw, c.sw) << c.path;
        EXPECT_STREQ(choose_shell(nullptr), c.path);
    }
}

TEST(FileNames, ShortNames) {
    struct {
        const char *in, *out;
    } cases[] = {
        {"#plan.backup~", "#plan_ba.cku"},  {"#ab.cdef~", "#ab_cd.ef~"},
        {"#report.backup~", "#report.bac"}, {"dir/verylongname", "dir/verylong.nam"},
        {"C:\\a\\b.c.d", "C:\\a\\b_c.d"},   {"short.txt", "short.txt"},
    };
    for (auto &c : cases) {
        char path[PATH_SIZE];
        snprintf(path, sizeof path, "%s", c.in);
        shorten_name(path, sizeof path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
    // Every volume here keeps long names: make_short_name leaves names alone.
    char path[PATH_SIZE] = "#plan.backup~";
    EXPECT_TRUE(on_long_name_volume(path));
    make_short_name(path, sizeof path);
    EXPECT_STREQ(path, "#plan.backup~");
}

TEST(FileNames, AppendSuffixIsBounded) {
    char path[PATH_SIZE] = "sheet";
    EXPECT_STREQ(append_suffix(path, sizeof path, ".asc"), "sheet.asc");
    char small[8] = "abcde";
    EXPECT_STREQ(append_suffix(small, sizeof small, ".tex"), "abcde.t");
}

TEST(FileNames, MacroDirectory) {
    set_macro_dir(velaxstrdup("/usr/lib/macros"));
    ASSERT_NE(macro_dir, nullptr);
    EXPECT_STREQ(macro_dir, "/usr/lib/macros");
    set_macro_dir(velaxstrdup(""));
    EXPECT_EQ(macro_dir, nullptr);
}

TEST(Backup, CopiesBesideWithSamePermissions) {
    scratch_dir dir;
    std::string file = dir / "report.dat";
    std::string big(12000, 'x'); // more than two copy blocks
    big += "end\n";
    spit(file, big);
    chmod(file.c_str(), 0640);
    EXPECT_TRUE(make_backup(file.c_str()));
    std::string backup = dir / "#report.dat~";
    EXPECT_EQ(slurp(backup), big);
    struct stat st;
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Backup, GetsTheOwnerAndGroupOfTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    scratch_dir dir;
    std::string file = dir / "theirs.dat";
    spit(file, "theirs\n");
    ASSERT_EQ(chown(file.c_str(), other_user, shared_group), 0);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_TRUE(make_backup(file.c_str()));
    struct stat st = status_of(dir / "#theirs.dat~");
    EXPECT_EQ(st.st_uid, other_user);
    EXPECT_EQ(st.st_gid, shared_group);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(Backup, FailedCopyKeepsTheOlderBackup) {
    // The n-th write of the copy fails as on a full disk: the first (nothing fits), a later
    // one (the copy is cut in the middle).
    for (int failing : {1, 2}) {
        scratch_dir dir;
        std::string file = dir / "report.dat";
        spit(file, std::string(12000, 'x')); // more than two copy blocks
        spit(dir / "#report.dat~", "older good copy\n");
        io_failing_write = failing;
        EXPECT_FALSE(make_backup(file.c_str())) << failing;
        EXPECT_EQ(io_failing_write, 0) << failing;
        EXPECT_EQ(slurp(dir / "#report.dat~"), "older good copy\n") << failing;
        EXPECT_EQ(dir.entries(), 2) << failing; // no temporary left beside them
    }
}

namespace {

// A small file system of its own in a scratch directory, where one can be mounted.
struct small_file_system : scratch_dir {
    bool mounted;
    small_file_system() { mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") == 0; }
    ~small_file_system() {
        if (mounted) umount(path.c_str());
    }
    // Writes a filler file until nothing more fits, then frees `spare` bytes of it.
    void fill_leaving(off_t spare) {
        std::string filler = *this / "filler";
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        off_t size = 0;
        for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;)
            size += n;
        ASSERT_EQ(ftruncate(fd, size > spare ? size - spare : 0), 0);
        close(fd);
    }
};

// Writes a line through open_output into the file and closes it, with the stream's descriptor
// swapped for /dev/full so that the write fails when the data is flushed, as on a full disk.
// Returns what close_output returns, with its errno.
int write_on_full_disk(const std::string &file) {
    bool flag;
    FILE *out = open_output(file.c_str(), &flag);
    if (out == nullptr) {
        ADD_FAILURE() << "open_output refused " << file;
        return 0;
    }
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) {
        ADD_FAILURE() << "cannot open /dev/full";
        return close_output(out, flag);
    }
    dup2(full, fileno(out));
    close(full);
    fputs("lost\n", out);
    errno = 0;
    return close_output(out, flag);
}

} // namespace

TEST(Backup, FullFileSystemKeepsTheOlderBackupAndTheFile) {
    // With no room at all, and with room for part of the copy only.
    for (off_t spare : {0, 8192}) {
        fresh_sheet();
        small_file_system fs;
        if (!fs.mounted) GTEST_SKIP() << "no small file system can be mounted here";
        std::string file = fs / "sheet.dat";
        std::string text;
        for (int i = 0; i < 4000; i++)
            text += "let A" + std::to_string(i) + " = 1\n";
        spit(file, text);
        spit(fs / "#sheet.dat~", "older good copy\n");
        fs.fill_leaving(spare);
        EXPECT_FALSE(make_backup(file.c_str())) << spare;
        EXPECT_EQ(slurp(fs / "#sheet.dat~"), "older good copy\n") << spare;
        // Saving anyway fails too, and leaves the file as it was.
        forget_host_record();
        queue_answer(reply::yes);
        bool flag;
        FILE *out = open_output(file.c_str(), &flag);
        ASSERT_NE(out, nullptr) << spare;
        fputs((text + text).c_str(), out);
        EXPECT_EQ(close_output(out, flag), -1) << spare;
        EXPECT_EQ(slurp(file), text) << spare;
        EXPECT_EQ(fs.entries(), 3) << spare; // the file, its backup, the filler: no temporary
    }
}

TEST(Backup, NothingToBackUpOrCannot) {
    scratch_dir dir;
    EXPECT_TRUE(make_backup((dir / "missing.dat").c_str()));
    EXPECT_EQ(dir.entries(), 0);
    // A status failure other than "no such file" is a failure.
    spit(dir / "plain", "x");
    EXPECT_FALSE(make_backup((dir / "plain/under").c_str()));
    if (geteuid() != 0) {
        std::string locked = dir / "locked.dat";
        spit(locked, "secret");
        chmod(locked.c_str(), 0);
        EXPECT_FALSE(make_backup(locked.c_str()));
    }
}

TEST(Output, ReplacesFileWithBackupAndKeepsMode) {
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "report.dat";
    spit(file, "old\n");
    chmod(file.c_str(), 0604);
    bool flag = true;
    FILE *out = open_output(file.c_str(), &flag);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(flag);
    fputs("new\n", out);
    // Until the output is closed the old text is still in place.
    EXPECT_EQ(slurp(file), "old\n");
    EXPECT_EQ(close_output(out, flag), 0);
    EXPECT_EQ(slurp(file), "new\n");
    EXPECT_EQ(slurp(dir / "#report.dat~"), "old\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(dir.entries(), 2);
}

TEST(Output, NewFileHasNoBackupAndLeadingBlanksAndHome) {
    fresh_sheet();
    scratch_dir dir;
    env_var home("HOME", dir.path.c_str());
    bool flag;
    FILE *out = open_output("  ~/fresh.asc", &flag);
    ASSERT_NE(out, nullptr);
    fputs("text\n", out);
    ASSERT_EQ(close_output(out, flag), 0);
    EXPECT_EQ(slurp(dir / "fresh.asc"), "text\n");
    EXPECT_EQ(dir.entries(), 1);
    struct stat st;
    ASSERT_EQ(stat((dir / "fresh.asc").c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(Output, LinkStaysALink) {
    fresh_sheet();
    scratch_dir dir;
    spit(dir / "real.dat", "old\n");
    ASSERT_EQ(symlink("real.dat", (dir / "link.dat").c_str()), 0);
    bool flag;
    FILE *out = open_output((dir / "link.dat").c_str(), &flag);
    ASSERT_NE(out, nullptr);
    fputs("new\n", out);
    ASSERT_EQ(close_output(out, flag), 0);
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(dir / "real.dat"), "new\n");
}

TEST(Output, DeviceIsWrittenDirectly) {
    fresh_sheet();
    bool flag;
    FILE *out = open_output("/dev/null", &flag);
    ASSERT_NE(out, nullptr);
    fputs("gone\n", out);
    EXPECT_EQ(close_output(out, flag), 0);
}

TEST(Output, FailuresLeaveNothingBehind) {
    fresh_sheet();
    scratch_dir dir;
    bool flag;
    errno = 0;
    EXPECT_EQ(open_output((dir / "no/such/dir.dat").c_str(), &flag), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open_output(dir.path.c_str(), &flag), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(open_output("  ", &flag), nullptr); // no name at all names no file
    EXPECT_EQ(errno, ENOENT);
    {
        // A name cut to fit the path buffer would be another file.
        env_var home("HOME", (dir / std::string(PATH_SIZE - 20, 'h')).c_str());
        EXPECT_EQ(open_output("~/abcdefghijklmnopqrstuvwxyz", &flag), nullptr);
        EXPECT_EQ(errno, ENAMETOOLONG);
    }
    EXPECT_EQ(dir.entries(), 0);
}

TEST(Output, FullDiskKeepsOldFile) {
    fresh_sheet();
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    scratch_dir dir;
    std::string file = dir / "keep.dat";
    spit(file, "precious\n");
    EXPECT_EQ(write_on_full_disk(file), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(slurp(file), "precious\n");
    EXPECT_EQ(dir.entries(), 2); // the file and its backup; no temporary left
}

TEST(Output, BackupFailureAsksBeforeWriting) {
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "old.dat";
    spit(file, "old");
    // A directory where the backup should go makes the copy fail.
    ASSERT_EQ(mkdir((dir / "#old.dat~").c_str(), 0700), 0);
    forget_host_record();
    queue_answer(reply::no);
    bool flag;
    EXPECT_EQ(open_output(file.c_str(), &flag), nullptr);
    EXPECT_EQ(slurp(file), "old");
    queue_answer(reply::yes);
    FILE *out = open_output(file.c_str(), &flag);
    ASSERT_NE(out, nullptr);
    fputs("new", out);
    EXPECT_EQ(close_output(out, flag), 0);
    EXPECT_EQ(slurp(file), "new");
}

TEST(Output, SharedDirectoryWritesThroughOwnLinksAndRefusesOthers) {
    fresh_sheet();
    // A directory like /tmp: anyone may create names, only owners may remove them.
    scratch_dir dir;
    std::string shared = dir / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::string real = dir / "real.dat";
    spit(real, "old\n");
    std::string link = shared + "/link.dat";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // Our own link is written through to the file it names, and stays a link.
    EXPECT_EQ(save_text(link.c_str(), "mine\n"), 0);
    EXPECT_TRUE(S_ISLNK(status_of(link).st_mode));
    EXPECT_EQ(slurp(real), "mine\n");
    EXPECT_EQ(slurp(shared + "/#link.dat~"), "old\n");
    if (geteuid() != 0) return; // giving names to another user needs root
    // A link or a file that another user planted there is left alone.
    ASSERT_EQ(lchown(link.c_str(), other_user, other_group), 0);
    std::string file = shared + "/theirs.dat";
    spit(file, "theirs\n");
    ASSERT_EQ(chown(file.c_str(), other_user, other_group), 0);
    for (const std::string &name : {link, file}) {
        errno = 0;
        EXPECT_NE(save_text(name.c_str(), "planted\n"), 0) << name;
        EXPECT_EQ(errno, EACCES) << name;
    }
    EXPECT_EQ(slurp(real), "mine\n");
    EXPECT_EQ(slurp(file), "theirs\n");
}

TEST(Output, FileWithOtherNamesIsWrittenInPlace) {
    fresh_sheet();
    scratch_dir dir;
    std::string a = dir / "a.dat", b = dir / "b.dat";
    spit(a, "old\n");
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    ino_t inode = status_of(a).st_ino;
    EXPECT_EQ(save_text(a.c_str(), "new\n"), 0);
    EXPECT_EQ(slurp(b), "new\n");
    EXPECT_EQ(status_of(a).st_ino, inode);
    EXPECT_EQ(status_of(a).st_nlink, 2u);
    EXPECT_EQ(slurp(dir / "#a.dat~"), "old\n");

    // A write in place that fails puts the old text back from the backup.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(write_on_full_disk(a), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(slurp(b), "new\n");
    EXPECT_EQ(dir.entries(), 3); // both names and the backup; no temporary
}

TEST(Output, FullDiskAfterSavingAnyhowPutsTheOldTextBack) {
    // Written in place with no backup (the user said to save anyhow): the old text comes back
    // from memory when the disk is full.
    fresh_sheet();
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    scratch_dir dir;
    std::string a = dir / "a.dat", b = dir / "b.dat";
    spit(a, "precious\n");
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    ASSERT_EQ(mkdir((dir / "#a.dat~").c_str(), 0700), 0); // no backup can be made
    forget_host_record();
    queue_answer(reply::yes);
    EXPECT_EQ(write_on_full_disk(a), -1);
    EXPECT_EQ(answers_left(), 0);
    EXPECT_EQ(slurp(b), "precious\n");
    EXPECT_EQ(dir.entries(), 3); // no marker without a backup to name
}

namespace {

// A data file of many lines, each holding the number n.
std::string sheet_text(int n) {
    std::string text;
    for (int row = 0; row < 60000; row++)
        text += "let A" + std::to_string(row) + " = " + std::to_string(n) + "\n";
    return text;
}

} // namespace

TEST(OutputDeathTest, KilledWhileWritingInPlaceLosesNothing) {
    // A file with a second name is written in place. A child saves it and is killed at a random
    // moment; whatever the moment, the file is whole (old or new), or the backup holds the old
    // text and a read of the file says so. Saving again then keeps that backup.
    scratch_dir dir;
    std::string a = dir / "a.dat", b = dir / "b.dat", backup = dir / "#a.dat~";
    std::string whole = sheet_text(0);
    spit(a, whole);
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    std::mt19937 random(std::random_device{}());
    int cut = 0;
    for (int kill_number = 1; kill_number <= 24; kill_number++) {
        std::string fresh = sheet_text(kill_number);
        fresh_sheet();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool flag;
            FILE *out = open_output(a.c_str(), &flag);
            if (out != nullptr) fputs(fresh.c_str(), out);
            _exit(out != nullptr && close_output(out, flag) == 0 ? 0 : 1);
        }
        usleep(std::uniform_int_distribution<int>(0, 8000)(random));
        kill(child, SIGKILL);
        int status;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string now = slurp(a);
        EXPECT_EQ(slurp(b), now) << kill_number;
        char named[PATH_SIZE];
        bool interrupted = interrupted_save(a.c_str(), named, sizeof named);
        if (now != whole && now != fresh) {
            cut++;
            ASSERT_TRUE(interrupted) << kill_number;
            EXPECT_EQ(named, backup);
        }
        if (interrupted) {
            EXPECT_EQ(slurp(backup), whole) << kill_number;
            forget_host_record();
            read_data_file(a.c_str(), read_mode::replace);
            EXPECT_EQ(last_message(), "The last save of \"" + a +
                                          "\" was interrupted: its old contents are in \"" +
                                          backup + "\"")
                << kill_number;
            // The next save completes and keeps the old text in the backup.
            std::string again = sheet_text(1000 + kill_number);
            ASSERT_EQ(save_text(a.c_str(), again.c_str()), 0) << kill_number;
            EXPECT_EQ(slurp(backup), whole) << kill_number;
            EXPECT_FALSE(interrupted_save(a.c_str(), named, sizeof named)) << kill_number;
            now = again;
        }
        whole = now;
    }
    // Not a condition of the test (the moments are random), but worth seeing in its output.
    std::cout << "saves cut by the kill: " << cut << " of 24\n";
}

TEST(Pipes, ReadAndWriteThroughTheShell) {
    fresh_sheet();
    FILE *in = open_pipe("echo one two", "r");
    ASSERT_NE(in, nullptr);
    char line[64] = "";
    ASSERT_NE(fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "one two\n");
    EXPECT_EQ(close_pipe(in), 0);

    scratch_dir dir;
    std::string command = "read a b; echo \"$b $a\" > '" + dir / "out" + "'; exit 3";
    FILE *out = open_pipe(command.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("left right\n", out);
    int status = close_pipe(out);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(slurp(dir / "out"), "right left\n");

    EXPECT_EQ(open_pipe("true", "rw"), nullptr);
    EXPECT_EQ(close_pipe(stdout), -1);
}

namespace {

// The descriptors of this process that name /dev/null and that a program would inherit.
std::set<int> inherited_null_descriptors() {
    std::set<int> found;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return found;
    for (dirent *e; (e = readdir(dir)) != nullptr;) {
        int fd = atoi(e->d_name);
        char target[64];
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n < 0 || e->d_name[0] == '.' || fd == dirfd(dir)) continue;
        target[n] = '\0';
        if (strcmp(target, "/dev/null") == 0 && !(fcntl(fd, F_GETFD) & FD_CLOEXEC))
            found.insert(fd);
    }
    closedir(dir);
    return found;
}

} // namespace

TEST(Pipes, ProgramReadFromHoldsNoExtraDescriptor) {
    fresh_sheet();
    if (access("/proc/self/fd", R_OK) != 0) GTEST_SKIP() << "no /proc";
    // The program's input is /dev/null, and no other descriptor of it names /dev/null unless
    // it came from here.
    std::set<int> expected = inherited_null_descriptors();
    expected.erase(1);
    expected.insert(0);
    FILE *in = open_pipe("exec find /proc/self/fd/ -lname /dev/null -printf '%f\\n'", "r");
    ASSERT_NE(in, nullptr);
    std::set<int> found;
    for (int fd; fscanf(in, "%d", &fd) == 1;)
        found.insert(fd);
    close_pipe(in);
    EXPECT_EQ(found, expected);
}

TEST(Pipes, ProgramGetsItsInputWhenOursIsClosed) {
    fresh_sheet();
    scratch_dir dir;
    std::string command = "cat > '" + dir / "out" + "'";
    // Without an input of our own the pipe's reading end takes descriptor 0 itself.
    int saved_input = dup(STDIN_FILENO); // -1 when it is closed already
    close(STDIN_FILENO);
    FILE *out = open_pipe(command.c_str(), "w");
    if (saved_input >= 0) {
        dup2(saved_input, STDIN_FILENO);
        close(saved_input);
    }
    ASSERT_NE(out, nullptr);
    fputs("kept\n", out);
    EXPECT_EQ(close_pipe(out), 0);
    EXPECT_EQ(slurp(dir / "out"), "kept\n");
}

TEST(Pipes, OutputToProgramKeepsEveryArgument) {
    fresh_sheet();
    scratch_dir dir;
    env_var shell("SHELL", "/bin/sh");
    std::string name = "| tail -n 2 > '" + dir / "out" + "'";
    bool flag = false;
    FILE *out = open_output(name.c_str(), &flag);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(flag);
    fputs("1\n2\n3\n", out);
    EXPECT_EQ(close_output(out, flag), 0);
    EXPECT_EQ(slurp(dir / "out"), "2\n3\n");
}

TEST(Pipes, ProgramThatStopsReadingIsAFailedWrite) {
    fresh_sheet();
    env_var shell("SHELL", "/bin/sh");
    bool flag;
    FILE *out = open_output("|exit 0", &flag);
    ASSERT_NE(out, nullptr);
    // Far more than a pipe holds: the writes fail once the program has gone.
    std::string block(65536, 'x');
    for (int i = 0; i < 64; i++)
        fwrite(block.data(), 1, block.size(), out);
    errno = 0;
    EXPECT_EQ(close_output(out, flag), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(Pipes, OutputRunsTheChosenShellWithItsSwitch) {
    fresh_sheet();
    scratch_dir dir;
    std::string shell = dir / "myshell";
    spit(shell,
         "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexec /bin/sh \"$@\"\n");
    chmod(shell.c_str(), 0755);
    env_var use("SHELL", shell.c_str());
    bool flag;
    FILE *out = open_output("  | cat >/dev/null", &flag);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(close_output(out, flag), 0);
    // The command keeps its leading blanks and reaches the shell as one argument.
    EXPECT_EQ(slurp(dir / "args"), "[-c]\n[ cat >/dev/null]\n");
}

// The program gets the terminal while it runs; closing its output takes the terminal back
// after the user has read what it left. A program that only feeds a read leaves the screen up,
// which is drawn afresh after it.
TEST(Pipes, OutputProgramsAreLentTheTerminal) {
    fresh_sheet();
    env_var shell("SHELL", "/bin/sh");
    forget_host_record();
    bool flag;
    FILE *out = open_output("| cat > /dev/null", &flag);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(terminal_events(), std::vector<std::string>{"lend"});
    fputs("x\n", out);
    EXPECT_EQ(close_output(out, flag), 0);
    EXPECT_EQ(terminal_events(), (std::vector<std::string>{"lend", "take back after RETURN"}));

    forget_host_record();
    FILE *in = open_pipe("echo 1", "r");
    ASSERT_NE(in, nullptr);
    close_pipe(in);
    EXPECT_EQ(terminal_events(), std::vector<std::string>{"repaint"});
}

// A file made read-only is refused, as writing it in place would be: replacing it through
// its directory must not get round that protection.
TEST(OutputDeathTest, ReadOnlyFileIsRefused) {
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "ro.dat";
    spit(file, "old\n");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    auto save_as_user = [&] {
        // The superuser may write any file: the check needs an ordinary user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) exit(2);
        bool flag;
        FILE *out = open_output(file.c_str(), &flag);
        exit(out == nullptr && errno == EACCES ? 0 : 1);
    };
    EXPECT_EXIT(save_as_user(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(file), "old\n");
}

TEST(OutputDeathTest, SaveByAnotherUserKeepsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "files of several users need root to set up";
    // A file of the group saved by a member; a file of root that anyone may write; the user's
    // own file in the group (which the user may give back). The backup gets the file's group
    // where the user is a member of it.
    struct {
        uid_t owner;
        gid_t group;
        mode_t mode;
        mode_t dir_mode;
        gid_t backup_group;
    } cases[] = {
        {0, shared_group, 0664, 0775, shared_group},
        {0, 0, 0666, 0777, other_group},
        {other_user, shared_group, 0640, 0775, shared_group},
    };
    for (auto &c : cases) {
        fresh_sheet();
        scratch_dir dir;
        ASSERT_EQ(chown(dir.path.c_str(), 0, c.group), 0);
        ASSERT_EQ(chmod(dir.path.c_str(), c.dir_mode), 0);
        std::string file = dir / "team.dat";
        spit(file, "old\n");
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        auto save_as_member = [&] {
            become_other_user();
            exit(save_text(file.c_str(), "new\n") == 0 ? 0 : 1);
        };
        EXPECT_EXIT(save_as_member(), testing::ExitedWithCode(0), "") << c.owner;
        EXPECT_EQ(slurp(file), "new\n") << c.owner;
        struct stat st = status_of(file);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group) << c.owner;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.owner;
        EXPECT_EQ(slurp(dir / "#team.dat~"), "old\n") << c.owner;
        EXPECT_EQ(status_of(dir / "#team.dat~").st_gid, c.backup_group) << c.owner;
        EXPECT_EQ(dir.entries(), 2) << c.owner;
    }
}

TEST(OutputDeathTest, ReadOnlyDirectoryWritableFileIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "a directory closed to the saver needs root to set up";
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "open.dat";
    spit(file, "old\n");
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    auto save_as_user = [&] {
        become_other_user();
        // No backup can be made there: the user is asked, and the answer y works.
        forget_host_record();
        queue_answer(reply::yes);
        exit(save_text(file.c_str(), "new\n") == 0 && answers_left() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(save_as_user(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(file), "new\n");
    EXPECT_EQ(dir.entries(), 1);
    chmod(dir.path.c_str(), 0700);
}

TEST(OutputDeathTest, KilledDuringSaveLeavesNoTemporary) {
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "keep.dat";
    spit(file, "old\n");
    auto save_and_die = [&] {
        bool flag;
        FILE *out = open_output(file.c_str(), &flag);
        if (out != nullptr) {
            fputs(std::string(100000, 'x').c_str(), out);
            fflush(out);
        }
        raise(SIGKILL);
    };
    EXPECT_EXIT(save_and_die(), testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(slurp(file), "old\n");
    EXPECT_EQ(dir.entries(), 2); // the file and its backup
}

TEST(OutputDeathTest, ExitDuringSaveLeavesNoTemporary) {
    fresh_sheet();
    scratch_dir dir;
    std::string file = dir / "keep.dat";
    spit(file, "old\n");
    auto save_and_die = [&] {
        bool flag;
        FILE *out = open_output(file.c_str(), &flag);
        if (out != nullptr) fputs("half", out);
        exit(1);
    };
    EXPECT_EXIT(save_and_die(), testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(file), "old\n");
    EXPECT_EQ(dir.entries(), 2); // the file and its backup
}

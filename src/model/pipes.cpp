// Pipes to and from programs: a program started with its input or output connected to a
// stream of ours, and waited for when the stream is closed. Data files, listings and external
// functions all run their programs through here.
#include "model/pipes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/host.h"

namespace {

struct pipe_record {
    FILE *stream;
    pid_t pid;
    bool writing;
};

const int max_pipes = 16;

// The programs running at the other end of a pipe.
struct pipe_state {
    pipe_record pipes[max_pipes] = {};
    int writing_pipes = 0; // while any is open, a program that quits early gives EPIPE, not death
    void (*saved_sigpipe)(int) = nullptr;
};
pipe_state programs;

} // namespace

FILE *spawn_pipe(const char *const argv[], const char *mode) {
    bool writing;
    if (strcmp(mode, "r") == 0)
        writing = false;
    else if (strcmp(mode, "w") == 0)
        writing = true;
    else {
        errno = EINVAL;
        return nullptr;
    }
    pipe_record *record = nullptr;
    for (auto &r : programs.pipes)
        if (r.stream == nullptr) {
            record = &r;
            break;
        }
    if (record == nullptr) {
        errno = EMFILE;
        return nullptr;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        int saved = errno;
        close(ends[0]);
        close(ends[1]);
        errno = saved;
        return nullptr;
    }
    if (pid == 0) {
        int mine = writing ? ends[0] : ends[1];
        int target = writing ? STDIN_FILENO : STDOUT_FILENO;
        // When our own descriptor was closed the pipe may already sit on it; dup2 would then
        // leave it to be closed by the exec.
        if (mine == target ? fcntl(mine, F_SETFD, 0) < 0 : dup2(mine, target) < 0) _exit(127);
        if (!writing) {
            // A program we read from gets no keyboard: in screen mode its reads would take the
            // user's keys unseen and leave the sheet waiting.
            int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0) _exit(127);
        }
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    close(writing ? ends[0] : ends[1]);
    int ours = writing ? ends[1] : ends[0];
    FILE *stream = fdopen(ours, mode);
    if (stream == nullptr) {
        int saved = errno;
        close(ours);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = saved;
        return nullptr;
    }
    if (writing && programs.writing_pipes++ == 0) programs.saved_sigpipe = signal(SIGPIPE, SIG_IGN);
    *record = pipe_record{stream, pid, writing};
    return stream;
}

FILE *open_pipe(const char *command, const char *mode) {
    const char *argv[] = {"/bin/sh", "-c", command, nullptr};
    return spawn_pipe(argv, mode);
}

int close_pipe(FILE *stream) {
    pipe_record *record = nullptr;
    for (auto &r : programs.pipes)
        if (r.stream != nullptr && r.stream == stream) record = &r;
    if (record == nullptr) return -1;
    fclose(stream);
    int status = 0;
    while (waitpid(record->pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    if (record->writing && --programs.writing_pipes == 0) signal(SIGPIPE, programs.saved_sigpipe);
    // A program run while the sheet is on screen may have written its complaints straight
    // onto it; the next refresh draws the whole screen again.
    if (!record->writing) repaint_after_program();
    *record = pipe_record{nullptr, 0, false};
    return status;
}

void reset_pipes() {
    for (auto &r : programs.pipes)
        if (r.stream != nullptr) close_pipe(r.stream);
}

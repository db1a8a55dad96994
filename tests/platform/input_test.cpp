// The input test of the Linux platform layer, on a pipe in place of standard input.
// It runs in a child process, so that the test's own standard input is never touched,
// and under an alarm, so that a test that blocks fails instead of hanging.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// The number of the first check that fails, 0 when all hold.
int input_checks() {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[0], STDIN_FILENO) < 0) return 100;
    close(fds[0]);
    // A fully buffered stdin pulls every waiting byte into the C library's buffer at the
    // first read, which empties the pipe itself.
    if (setvbuf(stdin, nullptr, _IOFBF, 4096) != 0) return 101;

    if (input_pending()) return 1;  // nothing written yet, and no blocking
    const char text[] = "isready\nstop\n";
    if (write(fds[1], text, strlen(text)) != ssize_t(strlen(text))) return 102;
    if (!input_pending()) return 2;
    char line[64];
    if (!fgets(line, sizeof line, stdin) || strcmp(line, "isready\n") != 0) return 3;
    if (!input_pending()) return 4;  // "stop" waits in the buffer, the pipe is empty
    if (!fgets(line, sizeof line, stdin) || strcmp(line, "stop\n") != 0) return 5;
    if (input_pending()) return 6;
    close(fds[1]);
    if (!input_pending()) return 7;  // the end of input counts as pending
    return 0;
}

}  // namespace

TEST(PlatformInput, PendingForALineBufferedInputOrTheEndAndNeverBlocking) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);
        _exit(input_checks());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the input test blocked or crashed (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "first failing check";
}

/*
 * Forks a child with its three standard streams on pipes and talks to it under deadlines taken
 * from a steady clock. Output passes through one buffer in read_line, on which read_until and
 * read_all are built, while standard error is gathered separately without blocking. Reaping the
 * child records its exit status, which tells the destructor whether there is still a process to
 * kill and reap.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool any_starts_with(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines)
        if (starts_with(line, prefix)) return true;
    return false;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line == text) return true;
    return false;
}

std::vector<std::string> clock_free_lines(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& kinds) {
    // Cuts each name together with its number: "depth 2 time 15 nps 900 score" becomes "depth 2
    // score".
    static const std::regex clock_figures(" (time|nps|cpuload) [0-9]+");
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        for (const std::string& kind : kinds)
            if (starts_with(line, kind)) {
                kept.push_back(std::regex_replace(line, clock_figures, ""));
                // A line that matches several kinds is kept only once.
                break;
            }
    return kept;
}

EngineProcess::EngineProcess(const std::string& path, const std::vector<std::string>& args,
                             unsigned long long memory_limit) {
    // Applies to the whole test process: writing to a child that has ended then makes write fail,
    // which send handles, instead of killing the tests.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return;
    pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // If the child kept its copy of in[1], it would never see end of input after close_input.
        close(in[0]); close(in[1]); close(out[0]); close(out[1]); close(err[0]); close(err[1]);
        if (memory_limit > 0) {
            struct rlimit limit = {rlim_t(memory_limit), rlim_t(memory_limit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails; _exit avoids running the parent's exit handlers and
        // flushing its copied stdio buffers.
        _exit(127);
    }
    // The parent must drop out[1], or reading the child's output would never report its end.
    close(in[0]); close(out[1]); close(err[1]);
    to_child = in[1];
    from_child = out[0];
    err_child = err[0];
    fcntl(err_child, F_SETFL, O_NONBLOCK);
}

EngineProcess::~EngineProcess() {
    if (to_child >= 0) close(to_child);
    if (pid > 0 && exit_status == -1) {
        int st;
        // Zero means the child is still running, so it is killed and then waited for, leaving no
        // zombie.
        if (waitpid(pid, &st, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
        }
    }
    if (from_child >= 0) close(from_child);
    if (err_child >= 0) close(err_child);
}

void EngineProcess::send(const std::string& text) {
    if (to_child < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(to_child, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

void EngineProcess::close_input() {
    if (to_child >= 0) close(to_child);
    to_child = -1;
}

bool EngineProcess::read_line(std::string& out, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        // The buffer is searched before the clock is checked, so a line already received is
        // returned even with a timeout of 0.
        size_t nl = out_buffer.find('\n');
        if (nl != std::string::npos) {
            out = out_buffer.substr(0, nl);
            out_buffer.erase(0, nl + 1);
            return true;
        }
        if (from_child < 0) return false;
        long long left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{from_child, POLLIN, 0};
        int r = poll(&p, 1, int(left));
        if (r <= 0) return false;
        char buf[65536];
        ssize_t n = read(from_child, buf, sizeof buf);
        if (n <= 0) {
            close(from_child);
            from_child = -1;
            // A last line without a newline is still delivered once; the next call finds the
            // buffer empty and the pipe closed, and returns false.
            if (!out_buffer.empty()) {
                out = out_buffer;
                out_buffer.clear();
                return true;
            }
            return false;
        }
        out_buffer.append(buf, size_t(n));
    }
}

std::vector<std::string> EngineProcess::read_until(const std::string& prefix, int timeout_ms) {
    std::vector<std::string> lines;
    // One deadline covers all the lines together, so steady output cannot extend the wait.
    long long deadline = now_ms() + timeout_ms;
    std::string l;
    while (read_line(l, int(std::max(0LL, deadline - now_ms())))) {
        lines.push_back(l);
        if (l.compare(0, prefix.size(), prefix) == 0) return lines;
    }
    return {};
}

std::vector<std::string> EngineProcess::read_all(int timeout_ms) {
    std::vector<std::string> lines;
    long long deadline = now_ms() + timeout_ms;
    std::string l;
    while (read_line(l, int(std::max(0LL, deadline - now_ms())))) lines.push_back(l);
    return lines;
}

int EngineProcess::wait_exit(int timeout_ms) {
    if (exit_status != -1) return exit_status;
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        int st;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            // Death by signal is stored as -2 because -1 means not yet reaped, and the destructor
            // would otherwise wait for this pid again.
            if (!WIFEXITED(st)) exit_status = -2;
            stderr_text();
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        if (now_ms() > deadline) return -1;
        usleep(2000);
    }
}

const std::string& EngineProcess::stderr_text(int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        char buf[4096];
        ssize_t n = read(err_child, buf, sizeof buf);
        if (n > 0) { err_text.append(buf, size_t(n)); continue; }
        // With the default timeout of 0 this drains what is waiting and stops at the first read
        // that yields nothing.
        if (now_ms() >= deadline) break;
        usleep(2000);
    }
    return err_text;
}

RunResult run_binary(const std::string& path, const std::vector<std::string>& args,
                     const std::string& input, int timeout_ms) {
    EngineProcess p(path, args);
    p.send(input);
    p.close_input();
    RunResult r;
    // Output is read before waiting, since a child blocked on a full pipe could not exit.
    r.out = p.read_all(timeout_ms);
    r.status = p.wait_exit(timeout_ms);
    r.err = p.stderr_text();
    return r;
}

// Test helper: runs a built binary as a child process and talks to it through pipes,
// the way a GUI does.
#pragma once
#include <string>
#include <vector>

struct EngineProcess {
    int pid = -1;
    int to_child = -1;    // child's standard input
    int from_child = -1;  // child's standard output
    int err_child = -1;   // child's standard error
    std::string out_buffer;
    std::string err_text;
    int exit_status = -1;  // set by wait_exit

    // Starts `path` with `args`; the engine by default. A memory limit above 0 caps the
    // child's address space (setrlimit RLIMIT_AS, in bytes), as a small container would.
    explicit EngineProcess(const std::string& path = CORVANE_ENGINE,
                           const std::vector<std::string>& args = {},
                           unsigned long long memory_limit = 0);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& text);  // writes text as is (add "\n" yourself)
    void line(const std::string& text) { send(text + "\n"); }
    void close_input();
    // Next output line, or false after timeout_ms or at end of output.
    bool read_line(std::string& out, int timeout_ms = 10000);
    // Reads lines until one starts with prefix; returns all lines read (the match last).
    // Empty result means timeout or end of output.
    std::vector<std::string> read_until(const std::string& prefix, int timeout_ms = 10000);
    // Everything written until the process closes its output (or the timeout).
    std::vector<std::string> read_all(int timeout_ms = 10000);
    // Waits for the process to end; returns the exit status, or -1 on timeout / signal.
    int wait_exit(int timeout_ms = 10000);
    // Standard error collected so far (reads what is available).
    const std::string& stderr_text(int timeout_ms = 0);
};

// Runs a binary with the given standard input to completion; collects output and status.
struct RunResult {
    int status;
    std::vector<std::string> out;
    std::string err;
};
RunResult run_binary(const std::string& path, const std::vector<std::string>& args,
                     const std::string& input, int timeout_ms = 60000);

// Milliseconds on a steady clock, for deadlines and measured delays.
long long now_ms();
bool starts_with(const std::string& s, const std::string& prefix);
bool any_starts_with(const std::vector<std::string>& lines, const std::string& prefix);
// Whether one of the lines is exactly `text`.
bool has_line(const std::vector<std::string>& lines, const std::string& text);
// For comparing two searches: the lines that start with one of `kinds`, without the
// figures that depend on the clock (time, nps, cpuload).
std::vector<std::string> clock_free_lines(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& kinds);

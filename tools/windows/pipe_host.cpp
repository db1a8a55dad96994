// Runs a program with its standard input on a Windows anonymous pipe, the way a Windows
// GUI starts an engine, and copies this program's own standard input into that pipe.
// Under Wine, standard handles inherited from the Unix side are no Windows pipes (peeking
// at them is not supported), so the tests start the engine through this host.
//   pipe_host <program> [<arguments>...]
// Its exit status is the program's. Standard output and error are passed on unchanged.
#include <windows.h>

#include <cstdio>
#include <string>

static HANDLE pipe_writer = nullptr;

static DWORD WINAPI copy_input(void*) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0, put = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
        if (!WriteFile(pipe_writer, buffer, got, &put, nullptr)) break;
    CloseHandle(pipe_writer);  // the program sees the end of its input
    return 0;
}

static HANDLE inheritable(DWORD which) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: pipe_host <program> [<arguments>...]\n");
        return 2;
    }
    std::string command;
    for (int i = 1; i < argc; i++) command += std::string(i > 1 ? " \"" : "\"") + argv[i] + "\"";

    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    HANDLE pipe_reader = nullptr;
    if (!CreatePipe(&pipe_reader, &pipe_writer, &attributes, 0)) {
        fprintf(stderr, "pipe_host: CreatePipe failed (%lu)\n", GetLastError());
        return 2;
    }
    SetHandleInformation(pipe_writer, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipe_reader;
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child)) {
        fprintf(stderr, "pipe_host: cannot start %s (%lu)\n", argv[1], GetLastError());
        return 2;
    }
    CloseHandle(pipe_reader);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    CreateThread(nullptr, 0, copy_input, nullptr, 0, nullptr);

    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(child.hProcess, &status);
    fflush(stdout);
    ExitProcess(status);  // also ends the copying thread, which may still wait for input
}

// Child processes for tests: a real server started on loopback and ended at the
// end, and tools run to their end with their output read back.
#pragma once
#include <spawn.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Starts the program with these arguments (argv[0] first); false when it cannot.
    bool Start(const std::vector<std::string>& argv);
    void Stop();

private:
    int pid_ = -1;
};

// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForListener(unsigned short port, int timeoutMs);
bool FileIsExecutable(const std::string& path);

// A tool run to its end: its exit code (-1 when it did not end in time) and its standard output.
struct ToolResult {
    int exitCode = -1;
    std::string out;
};
ToolResult RunTool(const std::vector<std::string>& argv, int timeoutMs = 15000);
bool OnPath(const std::string& name);

// Polls `condition` every `pollMs` until it holds (true) or `timeoutMs` has passed (false).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int pollMs = 50);

// Milliseconds until the deadline, 0 once it has passed.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

// Waits at most `timeoutMs` for the child `pid` to end: true with its wait
// status in `status` once it has; false when it had not, and it is then killed
// (SIGKILL) and reaped.
bool WaitOrKill(pid_t pid, int timeoutMs, int* status);

// For spawning: argv as execve takes it (pointers into `argv`, null-terminated);
// the exit code of a wait status (128 + the signal after a signal); and the
// test's descriptors from `first` on kept out of the child, so a socket closes
// when the test closes it.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv);
int ExitCodeOf(int status);
void CloseInheritedFrom(posix_spawn_file_actions_t* actions, int first);

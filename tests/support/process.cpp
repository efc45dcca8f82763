/*
 * Starts other programs for the tests and waits for them within time limits. ChildProcess keeps a
 * server running until Stop or its destructor ends it, while RunTool runs a command to its end and
 * collects its output under one deadline for reading and exiting. Both reap the child they
 * started, so no zombie is left. The remaining helpers find programs and wait for a condition or a
 * listening port.
 */
#include "tests/support/process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

// Never negative, because poll takes a negative timeout as no limit.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The pointers lead into the caller's strings, which must stay alive and unchanged until the
// spawn. The null pointer ends the list.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// Follows the shell's convention for signals: a child ended by SIGKILL (9) gives 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void CloseInheritedFrom(posix_spawn_file_actions_t* actions, int first) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    posix_spawn_file_actions_addclosefrom_np(actions, first);
#else
    (void)actions;
    (void)first;
#endif
}

// The condition comes before the deadline, so it is tested at least once even with a timeout of 0.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs, int pollMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

bool WaitOrKill(pid_t pid, int timeoutMs, int* status) {
    // With WNOHANG waitpid gives 0 while the child runs; any other result ends the wait.
    if (WaitFor([&] { return waitpid(pid, status, WNOHANG) != 0; }, timeoutMs, 5)) return true;
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv) {
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    pid_ = pid;
    return true;
}

void ChildProcess::Stop() {
    // A pid of 0 or -1 would make kill signal a whole group of processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool WaitForListener(unsigned short port, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // A fresh socket for each try, as one whose connect has failed is not portably usable
        // again.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool FileIsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

ToolResult RunTool(const std::vector<std::string>& argv, int timeoutMs) {
    ToolResult result;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its
    // standard output stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    CloseInheritedFrom(&actions, STDERR_FILENO + 1);
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or read would never see the end of the output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || poll(&p, 1, left) <= 0) break;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    // When the time ran out while reading, 0 ms are left: the child is checked once and then
    // killed. The output so far is returned without an exit code being set.
    if (!WaitOrKill(pid, MillisecondsLeft(deadline), &status)) return result;
    result.exitCode = ExitCodeOf(status);
    return result;
}

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

#include "tests/support/pty_recording.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int QuietMs = 300;       // no output for this long: the program waits for keys
constexpr int StepLimitMs = 10000;  // a step that never falls quiet ends here
constexpr int EndLimitMs = 5000;    // the time a program has to end after its last key

// Reads until the program has written nothing for QuietMs; false once it has
// closed the terminal (ended).
bool ReadUntilQuiet(int master, std::string* output) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(StepLimitMs);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || poll(&p, 1, std::min(QuietMs, left)) == 0) return true;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO: every descriptor of the terminal's slave side is closed
        output->append(buffer, size_t(n));
    }
}

}  // namespace

PtyRecording RecordUnderPty(const PtyRun& run) {
    PtyRecording recording;
    std::vector<char*> argv = ArgvOf(run.argv);
    std::vector<char*> environment = ArgvOf(run.environment);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return recording;
    if (pid == 0) {
        closefrom(STDERR_FILENO + 1);
        execvpe(argv[0], argv.data(), environment.data());
        _exit(127);
    }
    bool open = ReadUntilQuiet(master, &recording.output);
    recording.quiet.push_back(recording.output.size());
    for (const std::string& keys : run.keys) {
        if (open) open = write(master, keys.data(), keys.size()) == ssize_t(keys.size());
        if (open) open = ReadUntilQuiet(master, &recording.output);
        recording.quiet.push_back(recording.output.size());
    }
    // What it writes on its way out belongs to the last step.
    const auto deadline = Clock::now() + std::chrono::milliseconds(EndLimitMs);
    while (open && MillisecondsLeft(deadline) > 0) open = ReadUntilQuiet(master, &recording.output);
    recording.quiet.back() = recording.output.size();
    int status = 0;
    recording.ended = WaitOrKill(pid, open ? 0 : EndLimitMs, &status);
    close(master);
    return recording;
}

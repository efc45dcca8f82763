// Standard output for the program's command-line answers (--help, --version),
// written with the system's write so that nothing is buffered behind the program's back.
#include <unistd.h>

#include <cerrno>

#include "platform/kernel.h"

struct StreamObject {
    int fd;
};

namespace {
StreamObject standardOutput{STDOUT_FILENO};
}  // namespace

HANDLE GetStdHandle(DWORD which) { return which == STD_OUTPUT_HANDLE ? &standardOutput : nullptr; }

BOOL WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void*) {
    DWORD done = 0;
    const auto* next = static_cast<const char*>(bytes);
    while (file && done < count) {
        const ssize_t n = ::write(file->fd, next + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += DWORD(n);
    }
    if (written) *written = done;
    return file && done == count ? TRUE : FALSE;
}

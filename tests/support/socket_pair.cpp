#include "tests/support/socket_pair.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SocketPair MakeSocketPair() {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {};
    return {fds[0], fds[1]};
}

void CloseSocketPair(SocketPair& pair) {
    if (pair.ours >= 0) close(pair.ours);
    if (pair.peer >= 0) close(pair.peer);
    pair = {};
}

std::string ReadAvailable(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
}

void ShutdownSending(int fd) { shutdown(fd, SHUT_WR); }

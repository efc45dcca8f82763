/*
 * Makes connected local sockets that stand in for a network connection, and moves bytes through
 * them without waiting on an empty socket. The stream pair carries plain bytes, while the datagram
 * pair keeps the bounds of each send.
 */
#include "tests/support/socket_pair.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SocketPair MakeSocketPair() {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return {};
    return {fds[0], fds[1]};
}

SocketPair MakeDatagramPair(int* capacity) {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, fds) != 0) return {};
    const int most = 1 << 30;  // the system cuts it to its limit
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &most, sizeof most);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &most, sizeof most);
    *capacity = 0;
    // Nothing reads meanwhile, so sends succeed until the queue is full. The socket is
    // non-blocking, so the next send fails instead of waiting and ends the count.
    const char byte = 0;
    while (send(fds[0], &byte, 1, 0) == 1) ++*capacity;
    // Takes the counted bytes out again, so the caller gets an empty pair.
    ReadDatagrams(fds[1]);
    return {fds[0], fds[1]};
}

std::vector<std::string> ReadDatagrams(int fd) {
    std::vector<std::string> datagrams;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // An empty datagram gives 0 and is kept as an empty string.
        if (n < 0) break;
        datagrams.emplace_back(buffer, size_t(n));
    }
    return datagrams;
}

void CloseSocketPair(SocketPair& pair) {
    if (pair.ours >= 0) close(pair.ours);
    if (pair.peer >= 0) close(pair.peer);
    // Both ends become -1, so closing the pair again does nothing.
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

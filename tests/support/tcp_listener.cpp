/*
 * Plays the server side for socket tests: it listens on a port the system picks, accepts clients,
 * reads what they send, and can fill its own queue so that a further connection stays pending. The
 * listener record owns its descriptor and the connections FillBacklog made, and CloseListener
 * releases them together.
 */
#include "tests/support/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tools/loopback_listener.h"

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A non-blocking connection attempt; true when it completed within the wait.
bool Connects(uint16_t port, int waitMs, int* fd) {
    *fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (connect(*fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    pollfd p{*fd, POLLOUT, 0};
    return poll(&p, 1, waitMs) > 0;
}

}  // namespace

TcpListener ListenOnLoopback(int backlog, bool inet6) {
    TcpListener listener;
    listener.fd = ListenOnLoopback(0, backlog, &listener.port, inet6);
    return listener;
}

int AcceptClient(const TcpListener& listener, int timeoutMs) {
    pollfd p{listener.fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    return accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
}

bool FillBacklog(TcpListener& listener) {
    // Linux queues backlog + 1 connections; a few more than that is certain to fill it.
    constexpr int Attempts = 8;
    for (int i = 0; i < Attempts; ++i) {
        int fd = -1;
        const bool connected = Connects(listener.port, 200, &fd);
        // Kept even when still pending, because closing these connections early could make room in
        // the queue. With backlog 0 the first attempt connects and the second gets no answer in
        // 200 ms, so the result is true with two descriptors held.
        listener.held.push_back(fd);
        if (!connected) return true;
    }
    return false;
}

void CloseListener(TcpListener& listener) {
    for (int fd : listener.held) CloseDescriptor(fd);
    CloseDescriptor(listener.fd);
    // Back to -1 and an empty list, so a second call closes nothing.
    listener = {};
}

uint16_t UnusedPort() {
    TcpListener listener = ListenOnLoopback();
    const uint16_t port = listener.port;
    CloseListener(listener);
    return port;
}

void CloseDescriptor(int fd) {
    if (fd >= 0) close(fd);
}

std::string ReadBytes(int fd, size_t count, int timeoutMs) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        pollfd p{fd, POLLIN, 0};
        // The timeout starts anew for each wait, so bytes that trickle in can make the call last
        // longer in total.
        if (poll(&p, 1, timeoutMs) <= 0) break;
        // Asks for no more than is still missing, so later bytes stay in the socket for the next
        // read.
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

// A TCP listener on 127.0.0.1 (or on ::1 alone) for the project's own hosts
// (the demo host, the benchmark's flood host, the tests' Telnet host), and
// their blocking send. Port 0 picks a free port.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

// The listening descriptor, or -1 (also when the machine has no IPv6
// loopback); `*chosen` is the port it listens on.
inline int ListenOnLoopback(uint16_t port, int backlog, uint16_t* chosen, bool inet6 = false) {
    int fd = socket(inet6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (inet6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        in6->sin6_port = htons(port);
        length = sizeof *in6;
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in->sin_port = htons(port);
        length = sizeof *in;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    // The port sits at the same place in both address records.
    *chosen = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

// Sends every byte, however many calls it takes; false once the client has gone
// (no SIGPIPE then).
inline bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

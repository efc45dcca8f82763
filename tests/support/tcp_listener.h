// A TCP listener on loopback with an ephemeral port, in plain POSIX, for the
// tests of the socket layer: the far end of a connection the layer makes.
// This header names no system type, so it goes with platform/winsock.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TcpListener {
    int fd = -1;
    uint16_t port = 0;  // host byte order
    std::vector<int> held;  // connections made by FillBacklog, never accepted
};

// On 127.0.0.1, or on ::1 alone; fd -1 when the machine has no such address.
TcpListener ListenOnLoopback(int backlog = 4, bool inet6 = false);
// The next client's descriptor, or -1 when none came within the timeout.
int AcceptClient(const TcpListener& listener, int timeoutMs = 5000);
// Fills the listener's accept queue (listen with backlog 0 first) so that the
// next connection to it waits for an answer that never comes. False when the
// kernel still completed a connection beyond the backlog.
bool FillBacklog(TcpListener& listener);
void CloseListener(TcpListener& listener);
// A port on which nothing listens.
uint16_t UnusedPort();

void CloseDescriptor(int fd);
// Reads until `count` bytes have come or the timeout passed; what came.
std::string ReadBytes(int fd, size_t count, int timeoutMs = 5000);

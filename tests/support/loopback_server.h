// A Telnet host for tests: a TCP listener on 127.0.0.1 (or on ::1 alone) that
// runs a script for one client on a thread of its own while the program runs
// on the main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ServerSession {
public:
    explicit ServerSession(int fd) : fd_(fd) {}
    // False once the client has gone.
    bool Send(const std::string& bytes);
    // Reads until `bytes` has arrived (as a substring of everything read so far);
    // false after the timeout or when the client has gone.
    bool Expect(const std::string& bytes, int timeoutMs = 5000);
    // Reads until the client closes or the timeout passes.
    void ReadUntilClosed(int timeoutMs = 5000);
    std::string Received();
    void Close();
    int fd() const { return fd_; }

private:
    bool ReadSome(int timeoutMs);
    int fd_;
    std::mutex mutex_;
    std::string received_;
};

class LoopbackServer {
public:
    using Script = std::function<void(ServerSession&)>;
    enum Family { V4, V6 };
    // A receive buffer of `receiveBuffer` bytes when not 0: the kernel then
    // holds only that much for a host that does not read.
    explicit LoopbackServer(Family family = V4, int receiveBuffer = 0);
    ~LoopbackServer();
    bool listening() const { return listener_ >= 0; }  // false: no IPv6 loopback on this machine
    uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }
    // Accepts one client on the server thread and runs the script with it.
    void Run(Script script);
    // Waits for the script to end; returns what the client sent.
    std::string Join();

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

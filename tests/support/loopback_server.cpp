/*
 * Plays the host's side of a connection on a thread of its own. Run waits for one client, wraps
 * its socket in a session and hands that to the script; what the session has read is then copied
 * for Join, which may return it because the thread has ended by then. Within a session the
 * received bytes only grow, and a mutex guards them so that the script may send and read on
 * different threads.
 */
#include "tests/support/loopback_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tools/loopback_listener.h"

bool ServerSession::Send(const std::string& bytes) { return SendAll(fd_, bytes); }

// One poll and at most one recv; false for a timeout, an error and a closed connection alike. The
// lock is taken only after the wait, so Received is not held up by it.
bool ServerSession::ReadSome(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    std::lock_guard lock(mutex_);
    received_.append(buffer, size_t(n));
    return true;
}

bool ServerSession::Expect(const std::string& bytes, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            // Looks before reading, as an earlier read may have brought the bytes already. Nothing
            // is consumed: text found once is found again.
            std::lock_guard lock(mutex_);
            if (received_.find(bytes) != std::string::npos) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(int(left.count()))) {
            std::lock_guard lock(mutex_);
            return received_.find(bytes) != std::string::npos;
        }
    }
}

void ServerSession::ReadUntilClosed(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        // Waits in slices of 50 ms so that the deadline is checked between them.
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[65536];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        std::lock_guard lock(mutex_);
        received_.append(buffer, size_t(n));
    }
}

std::string ServerSession::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

void ServerSession::Close() {
    if (fd_ >= 0) {
        shutdown(fd_, SHUT_WR);
        // Let the client read to the end before the descriptor goes.
        ReadUntilClosed(5000);
        ::close(fd_);
    }
    // Makes a second Close do nothing.
    fd_ = -1;
}

LoopbackServer::LoopbackServer(Family family, int receiveBuffer) {
    listener_ = ListenOnLoopback(0, 4, &port_, family == V6);
    // Accepted connections take the listener's buffer size.
    if (listener_ >= 0 && receiveBuffer > 0)
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
}

LoopbackServer::~LoopbackServer() {
    // Destroying a thread that is still joinable would end the process.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

void LoopbackServer::Run(Script script) {
    thread_ = std::thread([this, script = std::move(script)] {
        pollfd p{listener_, POLLIN, 0};
        // Gives up after 10 s without a client, so Join cannot hang; it then returns an empty
        // string.
        if (poll(&p, 1, 10000) <= 0) return;
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        ServerSession session(client);
        script(session);
        received_ = session.Received();
        session.Close();
    });
}

std::string LoopbackServer::Join() {
    if (thread_.joinable()) thread_.join();
    return received_;
}

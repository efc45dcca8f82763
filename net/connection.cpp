#include "net/connection.h"

#include <algorithm>
#include <cstddef>

Connection connection;

namespace {
constexpr size_t FlushChunk = 0x10000;  // the most bytes offered to one send

// Asks for FD_WRITE while bytes wait, so they leave as soon as the socket takes them.
void WatchWritable(bool on) {
    if (connection.notifyWindow)
        WSAAsyncSelect(connection.socket, connection.notifyWindow, SocketNotification,
                       on ? NotifyEvents | FD_WRITE : NotifyEvents);
}
}  // namespace

int SendBytes(const BYTE* bytes, uint16_t count) {
    auto& queue = connection.pendingOutput;
    if (!queue.empty()) {
        // Behind what already waits, so the host gets everything in order. The
        // socket was full at the last try and FD_WRITE is on its way, so the
        // queue drains only there, where the read step may resume.
        queue.insert(queue.end(), bytes, bytes + count);
        return count;
    }
    int sent = send(connection.socket, reinterpret_cast<const char*>(bytes), count, 0);
    int taken = sent < 0 ? 0 : sent;
    if (taken < count && connection.socket != INVALID_SOCKET && (sent >= 0 || WSAGetLastError() == WSAEWOULDBLOCK)) {
        queue.insert(queue.end(), bytes + taken, bytes + count);
        WatchWritable(true);
    }
    return sent;
}

void FlushPendingOutput() {
    auto& queue = connection.pendingOutput;
    size_t done = 0;
    while (done < queue.size()) {
        const size_t chunk = std::min(queue.size() - done, FlushChunk);
        int sent = send(connection.socket, reinterpret_cast<const char*>(queue.data() + done), int(chunk), 0);
        if (sent <= 0) {
            if (sent < 0 && WSAGetLastError() != WSAEWOULDBLOCK) done = queue.size();  // the connection is gone
            break;
        }
        done += size_t(sent);
    }
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(done));
    if (queue.empty()) WatchWritable(false);
}

bool ReadsHeld() {
    const size_t owed = connection.pendingOutput.size();
    if (owed >= OutputHighWater) connection.readsHeld = true;
    if (owed < OutputLowWater) connection.readsHeld = false;
    return connection.readsHeld;
}

int ReceiveBytes(BYTE* buffer, uint16_t most) {
    int n = recv(connection.socket, reinterpret_cast<char*>(buffer), most, 0);
    return n < 0 ? 0 : n;
}

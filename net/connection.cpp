#include "net/connection.h"

Connection connection;

namespace {
constexpr long NotifyEvents = FD_READ | FD_CLOSE;

// Asks for FD_WRITE while bytes wait, so they leave as soon as the socket takes them.
void WatchWritable(bool on) {
    if (connection.notifyWindow)
        WSAAsyncSelect(connection.socket, connection.notifyWindow, SocketNotification,
                       on ? NotifyEvents | FD_WRITE : NotifyEvents);
}
}  // namespace

int SendBytes(const BYTE* bytes, uint16_t count) {
    if (!connection.pendingOutput.empty()) {
        connection.pendingOutput.insert(connection.pendingOutput.end(), bytes, bytes + count);
        return count;
    }
    int sent = send(connection.socket, reinterpret_cast<const char*>(bytes), count, 0);
    int taken = sent < 0 ? 0 : sent;
    if (taken < count && connection.socket != INVALID_SOCKET && (sent >= 0 || WSAGetLastError() == WSAEWOULDBLOCK)) {
        connection.pendingOutput.insert(connection.pendingOutput.end(), bytes + taken, bytes + count);
        WatchWritable(true);
    }
    return sent;
}

void FlushPendingOutput() {
    auto& queue = connection.pendingOutput;
    while (!queue.empty()) {
        int chunk = queue.size() > 0x7FFF ? 0x7FFF : int(queue.size());
        int sent = send(connection.socket, reinterpret_cast<const char*>(queue.data()), chunk, 0);
        if (sent <= 0) {
            if (sent < 0 && WSAGetLastError() != WSAEWOULDBLOCK) queue.clear();  // the connection is gone
            break;
        }
        queue.erase(queue.begin(), queue.begin() + sent);
    }
    if (queue.empty()) WatchWritable(false);
}

int ReceiveBytes(BYTE* buffer, uint16_t most) {
    int n = recv(connection.socket, reinterpret_cast<char*>(buffer), most, 0);
    return n < 0 ? 0 : n;
}

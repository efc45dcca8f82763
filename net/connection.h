// The connection record and the two ways bytes cross it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/winsock.h"

struct Connection {
    SOCKET socket = INVALID_SOCKET;  // the connected socket
    char host[100] = {};             // the host as the user gave it
    uint16_t port = 0;               // TCP port, host byte order
    HWND notifyWindow = nullptr;     // window that receives the socket notification
    std::vector<BYTE> pendingOutput; // bytes that send did not take yet, in order
    bool readsHeld = false;          // the read step stopped at the high-water mark
};
extern Connection connection;

constexpr UINT SocketNotification = 0x658;  // WM_USER + 600
constexpr long NotifyEvents = FD_READ | FD_CLOSE;  // asked for once connected; FD_WRITE joins while bytes wait

// Back-pressure on a host that asks and does not read: once it is owed the
// high-water mark the read step leaves the socket unread, so the host's bytes
// wait in the kernel, where TCP's flow control holds the host back; reading
// resumes once the queue has drained below the low-water mark.
constexpr size_t OutputHighWater = size_t(1) << 20;
constexpr size_t OutputLowWater = size_t(256) << 10;

// Sends the bytes unchanged; what the socket does not take now is kept in
// pendingOutput and sent, in order, when the socket is writable again.
int SendBytes(const BYTE* bytes, uint16_t count);
// Bytes read, 0 when nothing was read or on any error.
int ReceiveBytes(BYTE* buffer, uint16_t most);
// Sends as much of pendingOutput as the socket takes (on FD_WRITE).
void FlushPendingOutput();
// Whether the read step must leave the socket unread now: from the moment the
// queue reaches the high-water mark until it is below the low-water mark.
bool ReadsHeld();

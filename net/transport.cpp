#include "net/transport.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "net/connection.h"
#include "platform/user.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "terminal/screen.h"

Transport transport;

namespace {

constexpr WORD WinsockVersion = 0x0101;
constexpr int ReadChunk = 100;        // the most bytes taken by one read
constexpr int ReadBufferSize = 200;   // room for a chunk and the zero byte after it
constexpr int BannerSize = 200;
constexpr int ErrorTextSize = 100;
constexpr const char* BannerLine = "Windows Socket Transport\r\n";
// What is left of the banner buffer for the stack's description and its CR LF.
constexpr int DescriptionRoom = BannerSize - int(std::string_view(BannerLine).size()) - 2 - 1;

void CopyText(char* to, const char* from, size_t size) { std::snprintf(to, size, "%s", from ? from : ""); }

// Bytes one read notification takes at most. A host that sends faster than the
// terminal shows would otherwise keep the loop reading for as long as it sends,
// and no key (not even Alt+X) or paint would get through; the layer notifies
// again while data is waiting, so nothing is lost and the order is kept.
constexpr int MostPerNotification = 64 * 1024;

// Reads what is waiting in chunks of at most 100 bytes and hands each to the
// receive filter while there is a screen to show it on; `most` bounds the total.
// With `holding`, nothing more is read while the host is owed too much.
void DrainReceived(int most, bool holding) {
    std::array<BYTE, ReadBufferSize> buffer;
    for (int taken = 0; taken < most;) {
        if (holding && ReadsHeld()) break;
        const int n = ReceiveBytes(buffer.data(), ReadChunk);
        if (n <= 0) break;
        buffer[size_t(n)] = 0;
        if (screenBuffer) FilterReceived(buffer.data(), n);
        taken += n;
    }
}

// FD_READ. Leaving the socket unread keeps the layer from notifying again, and
// from reporting FD_CLOSE before everything the host sent has been read.
void ReadStep() { DrainReceived(MostPerNotification, true); }

// The host has ended the session: the program ends with the terminal window.
void EndSession() {
    if (!settings.AutoExit) MessageBox(app.mainWindow, "Connection closed", ProductName, MB_OK);
    DestroyWindow(app.mainWindow);
}

}  // namespace

int StartTransport(const char* settingsFile) {
    if (WSAStartup(WinsockVersion, &transport.startup) != 0) {
        MessageBox(nullptr, "Cannot start WINSOCKET", "Error", MB_ICONHAND);
        return 0;
    }
    CopyText(transport.settingsFile, settingsFile, sizeof transport.settingsFile);
    return 1;
}

void ShowTransportBanner() {
    std::array<char, BannerSize> text;
    std::snprintf(text.data(), text.size(), "%s%.*s\r\n", BannerLine, DescriptionRoom,
                  transport.startup.szDescription);
    WriteText(text.data());
}

int OpenConnection() {
    const protoent* tcp = getprotobyname("tcp");
    const int protocol = tcp ? tcp->p_proto : IPPROTO_TCP;
    const int s = ConnectToHost(connection.host, protocol, connection.port);
    connection.socket = SOCKET(s);
    if (s == -1) return 0;
    SetWindowText(app.mainWindow, connection.host);
    return 1;
}

int ConnectToHost(const char* host, int protocol, unsigned short port) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, protocol);
    if (s == INVALID_SOCKET) return -1;

    uint32_t address = inet_addr(host);
    if (address == INADDR_NONE) {
        const hostent* entry = gethostbyname(host);
        if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) {
            ShowSocketError("gethostbyname");
            return -1;
        }
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        if (address == INADDR_NONE) return -1;
    }

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;

    std::array<char, 32> trying;
    std::snprintf(trying.data(), trying.size(), "Trying %s\r\n", inet_ntoa(target.sin_addr));
    WriteText(trying.data());

    // The socket still blocks: connect waits, dispatching window messages meanwhile.
    // A failed socket is left to WSACleanup at the end of the program.
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return -1;

    unsigned long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    connection.notifyWindow = app.mainWindow;
    WSAAsyncSelect(s, app.mainWindow, SocketNotification, NotifyEvents);
    return int(s);
}

void ShowSocketError(const char* callName) {
    const int e = WSAGetLastError();
    std::array<char, ErrorTextSize> text;
    if (e >= WSAHOST_NOT_FOUND && e <= WSANO_DATA)
        std::snprintf(text.data(), text.size(), "%s: Unknown hostname", callName);
    else
        std::snprintf(text.data(), text.size(), "%s(): [%d]", callName, e);
    MessageBox(nullptr, text.data(), "Socket Error", MB_ICONEXCLAMATION);
}

int HandleSocketEvent(WORD event) {
    switch (event) {
        case FD_READ: ReadStep(); break;
        case FD_WRITE: {
            // Below the low-water mark again: what the host sent meanwhile is read now.
            const bool held = connection.readsHeld;
            FlushPendingOutput();
            if (held && !ReadsHeld()) ReadStep();
            break;
        }
        case FD_CLOSE:
            // The host's last words reach the screen before the session ends:
            // it has stopped sending, so everything left is read now.
            DrainReceived(INT_MAX, false);
            EndSession();
            break;
        default: break;
    }
    return 0;
}

void CloseConnection() {
    if (WSAIsBlocking()) WSACancelBlockingCall();
    closesocket(connection.socket);
    connection.pendingOutput.clear();  // nothing can take these bytes any more
}

void StopTransport() { WSACleanup(); }

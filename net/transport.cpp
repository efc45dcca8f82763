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

// "Trying <address>" on the terminal before the attempt, so the user sees
// which address each attempt goes to.
void ShowTrying(const sockaddr* address) {
    const void* bytes = address->sa_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    std::array<char, INET6_ADDRSTRLEN> text{};
    inet_ntop(address->sa_family, bytes, text.data(), text.size());
    std::array<char, 64> trying;
    std::snprintf(trying.data(), trying.size(), "Trying %s\r\n", text.data());
    WriteText(trying.data());
}

// One attempt: a socket of the address's family, the "Trying" line, the
// blocking connect (which dispatches window messages while it waits). The
// connected socket, or INVALID_SOCKET; a socket that did not connect is closed.
SOCKET TryAddress(const sockaddr* address, int length, int protocol) {
    const SOCKET s = socket(address->sa_family, SOCK_STREAM, protocol);
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    ShowTrying(address);
    if (connect(s, address, length) == 0) return s;
    const int error = WSAGetLastError();
    closesocket(s);
    WSASetLastError(error);
    return INVALID_SOCKET;
}

// Each address of the look-up in the order it came, until one connects. A
// connect that was cancelled (the window closed while it waited) ends the
// attempts: nobody is left to connect for.
SOCKET TryEachAddress(const addrinfo* list, int protocol) {
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr == INADDR_NONE)
            continue;  // all bits set is no host's address
        const SOCKET s = TryAddress(entry->ai_addr, int(entry->ai_addrlen), protocol);
        if (s != INVALID_SOCKET || WSAGetLastError() == WSAEINTR) return s;
    }
    return INVALID_SOCKET;
}

// The host text without the brackets of an IPv6 literal ("[::1]" gives "::1");
// true when it had them.
bool StripBrackets(const char* host, std::array<char, sizeof Connection::host>* name) {
    const size_t length = std::strlen(host);
    const bool bracketed = length >= 2 && host[0] == '[' && host[length - 1] == ']';
    if (bracketed)
        std::snprintf(name->data(), name->size(), "%.*s", int(length - 2), host + 1);
    else
        CopyText(name->data(), host, name->size());
    return bracketed;
}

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
    std::array<char, sizeof Connection::host> name;
    const bool bracketed = StripBrackets(host, &name);

    SOCKET s = INVALID_SOCKET;
    const uint32_t address = inet_addr(name.data());
    if (address != INADDR_NONE) {
        // A dotted address is used as it is, without a look-up.
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = address;
        s = TryAddress(reinterpret_cast<const sockaddr*>(&target), sizeof target, protocol);
    } else {
        // A name (or an IPv6 literal): every address of both families, in the
        // resolver's order. A bracketed host is a literal and asks no name server.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = protocol;
        hints.ai_flags = bracketed ? AI_NUMERICHOST : 0;
        std::array<char, 8> service;
        std::snprintf(service.data(), service.size(), "%u", unsigned(port));
        addrinfo* list = nullptr;
        if (getaddrinfo(name.data(), service.data(), &hints, &list) != 0) {
            ShowSocketError("gethostbyname");  // the look-up's message as the user has always seen it
            return -1;
        }
        s = TryEachAddress(list, protocol);
        freeaddrinfo(list);
    }
    if (s == INVALID_SOCKET) return -1;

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

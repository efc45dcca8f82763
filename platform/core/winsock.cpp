// The WinSock-style calls over the system side in sysnet.cpp: start-up and
// error numbers, sockets and their notifications as window messages, the two
// blocking calls (connect, gethostbyname) that pump window messages while they
// wait, and the address and protocol helpers.
#include "platform/winsock.h"

#include <strings.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "platform/core/sockets.h"
#include "platform/core/sysnet.h"
#include "platform/user.h"

namespace {

using sysnet::Fault;

struct FaultError {
    Fault fault;
    int error;
};
constexpr FaultError faultErrors[] = {
    {Fault::None, 0},
    {Fault::WouldBlock, WSAEWOULDBLOCK},
    {Fault::InProgress, WSAEINPROGRESS},
    {Fault::AlreadyInProgress, WSAEALREADY},
    {Fault::Interrupted, WSAEINTR},
    {Fault::NotSocket, WSAENOTSOCK},
    {Fault::BadAddress, WSAEFAULT},
    {Fault::Invalid, WSAEINVAL},
    {Fault::TooManySockets, WSAEMFILE},
    {Fault::MessageSize, WSAEMSGSIZE},
    {Fault::ProtocolType, WSAEPROTOTYPE},
    {Fault::ProtocolNotSupported, WSAEPROTONOSUPPORT},
    {Fault::TypeNotSupported, WSAESOCKTNOSUPPORT},
    {Fault::NotSupported, WSAEOPNOTSUPP},
    {Fault::FamilyNotSupported, WSAEAFNOSUPPORT},
    {Fault::AddressInUse, WSAEADDRINUSE},
    {Fault::AddressNotAvailable, WSAEADDRNOTAVAIL},
    {Fault::NetworkDown, WSAENETDOWN},
    {Fault::NetworkUnreachable, WSAENETUNREACH},
    {Fault::ConnectionAborted, WSAECONNABORTED},
    {Fault::ConnectionReset, WSAECONNRESET},
    {Fault::NoBuffers, WSAENOBUFS},
    {Fault::IsConnected, WSAEISCONN},
    {Fault::NotConnected, WSAENOTCONN},
    {Fault::Shutdown, WSAESHUTDOWN},
    {Fault::TimedOut, WSAETIMEDOUT},
    {Fault::ConnectionRefused, WSAECONNREFUSED},
    {Fault::HostUnreachable, WSAEHOSTUNREACH},
    {Fault::AccessDenied, WSAEACCES},
    {Fault::HostNotFound, WSAHOST_NOT_FOUND},
    {Fault::TryAgain, WSATRY_AGAIN},
    {Fault::NoRecovery, WSANO_RECOVERY},
    {Fault::NoData, WSANO_DATA},
};

int ErrorOf(Fault fault) {
    for (const FaultError& entry : faultErrors)
        if (entry.fault == fault) return entry.error;
    return WSAEINVAL;
}

struct ProtocolNumber {
    const char* name;
    short number;
};
constexpr ProtocolNumber protocolNumbers[] = {{"ip", 0}, {"icmp", 1}, {"tcp", 6}, {"udp", 17}};

constexpr WORD SupportedVersion = 0x0101;  // 1.1: major in the low byte, minor in the high byte
constexpr const char* Description = "Orvandale sockets on Linux (BSD sockets, IPv4)";
constexpr int MaxAddresses = 35;   // addresses kept in the host entry
constexpr int PumpWaitMs = 10;     // longest wait in the main context between two looks at the queue

// What WSAAsyncSelect asked for on one socket, and where its notifications stand.
struct Registration {
    HWND window = nullptr;
    UINT message = 0;
    long events = 0;
    bool awaitingRecv = false;  // FD_READ posted (or data seen): quiet until the next recv
    bool writePosted = false;   // FD_WRITE posted: quiet until a send finds the socket full
    bool closed = false;        // FD_CLOSE posted: nothing more comes
    unsigned watching = 0;      // the conditions of `watch`
    unsigned watch = 0;         // the main-context watch, 0 for none
};

// The one blocking call that may be waiting: connect or gethostbyname.
struct BlockingCall {
    bool active = false;
    bool cancelled = false;            // WSACancelBlockingCall, closesocket of its socket, WM_QUIT
    bool ready = false;                // the socket being connected became writable
    bool socketClosed = false;         // closesocket took the socket while connect waited
    SOCKET socket = INVALID_SOCKET;    // the socket a connect waits on
    unsigned watch = 0;
};

// Static storage handed out by gethostbyname, getprotobyname and inet_ntoa.
struct HostEntryStorage {
    std::array<char, 256> name{};
    std::array<std::array<char, 4>, MaxAddresses> addresses{};
    std::array<char*, MaxAddresses + 1> addressList{};
    std::array<char*, 1> aliases{};
    hostent entry;
};
struct ProtocolEntryStorage {
    std::array<char, 16> name{};
    std::array<char*, 1> aliases{};
    protoent entry;
};

struct SocketLayer {
    int startups = 0;   // WSAStartup calls not yet matched by WSACleanup
    int lastError = 0;  // WSAGetLastError
    std::map<SOCKET, Registration> registrations;
    std::set<SOCKET> created;  // made by socket() and not closed yet
    BlockingCall blocking;
    HostEntryStorage host;
    ProtocolEntryStorage protocol;
    std::array<char, 16> dotted{};
};
SocketLayer layer;

int Fd(SOCKET s) { return int(s); }
bool Started() { return layer.startups > 0; }

int Fail(int error) {
    layer.lastError = error;
    return SOCKET_ERROR;
}
int FailWithFault() { return Fail(ErrorOf(sysnet::LastFault())); }

void OnSocketReady(int fd, unsigned ready);

// Watches for what the registration still waits for, and nothing else, so a
// level-triggered watch never fires again for a condition already reported.
void Arm(SOCKET s, Registration& r) {
    unsigned wanted = 0;
    if (!r.closed) {
        if ((r.events & (FD_READ | FD_CLOSE)) && !r.awaitingRecv) wanted |= sysnet::WatchRead;
        if ((r.events & FD_WRITE) && !r.writePosted) wanted |= sysnet::WatchWrite;
    }
    if (wanted == r.watching) return;
    sysnet::Unwatch(r.watch);
    r.watch = sysnet::Watch(Fd(s), wanted, OnSocketReady);
    r.watching = wanted;
}

void Drop(SOCKET s) {
    auto it = layer.registrations.find(s);
    if (it == layer.registrations.end()) return;
    sysnet::Unwatch(it->second.watch);
    layer.registrations.erase(it);
}

Registration* RegistrationOf(SOCKET s) {
    auto it = layer.registrations.find(s);
    return it == layer.registrations.end() ? nullptr : &it->second;
}

bool Notify(SOCKET s, const Registration& r, long event, int error) {
    return PostMessage(r.window, r.message, WPARAM(s), MAKELPARAM(int(event), error));
}

void OnSocketReady(int fd, unsigned ready) {
    const SOCKET s = SOCKET(fd);
    Registration* r = RegistrationOf(s);
    if (!r) return;
    bool delivered = true;
    if ((ready & sysnet::WatchRead) && !r->awaitingRecv && !r->closed) {
        Fault error = Fault::None;
        switch (sysnet::PeekState(fd, &error)) {
            case sysnet::ReadState::Data:
                r->awaitingRecv = true;
                if (r->events & FD_READ) delivered = Notify(s, *r, FD_READ, 0);
                break;
            case sysnet::ReadState::Closed:  // end of stream and nothing left unread
                r->closed = true;
                if (r->events & FD_CLOSE) delivered = Notify(s, *r, FD_CLOSE, 0);
                break;
            case sysnet::ReadState::Failed:
                r->closed = true;
                if (r->events & FD_CLOSE) delivered = Notify(s, *r, FD_CLOSE, ErrorOf(error));
                break;
            case sysnet::ReadState::Nothing: break;
        }
    }
    if (delivered && (ready & sysnet::WatchWrite) && (r->events & FD_WRITE) && !r->writePosted && !r->closed) {
        r->writePosted = true;
        delivered = Notify(s, *r, FD_WRITE, 0);
    }
    if (!delivered) {  // the window has gone
        Drop(s);
        return;
    }
    Arm(s, *r);
}

void OnConnectReady(int fd, unsigned) {
    BlockingCall& call = layer.blocking;
    if (!call.active || Fd(call.socket) != fd) return;
    call.ready = true;
    sysnet::Unwatch(call.watch);
    call.watch = 0;
}

// Runs window messages while a blocking call waits, as a blocking hook does.
// False when the call was cancelled; a WM_QUIT cancels it and stays pending.
template <typename Ready>
bool PumpWhileBlocking(Ready ready) {
    MSG msg;
    for (;;) {
        while (!ready() && !layer.blocking.cancelled && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam));
                layer.blocking.cancelled = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (layer.blocking.cancelled) return false;
        if (ready()) return true;
        sysnet::WaitBriefly(PumpWaitMs);
    }
}

void StartBlocking(SOCKET s) {
    layer.blocking = {};
    layer.blocking.active = true;
    layer.blocking.socket = s;
}

void CancelBlocking() {
    layer.blocking.cancelled = true;
    sysnet::Unwatch(layer.blocking.watch);
    layer.blocking.watch = 0;
}

// Closes a socket of the layer: its registration and any connect waiting on it go first.
int CloseDescriptor(SOCKET s) {
    Drop(s);
    if (layer.blocking.active && layer.blocking.socket == s) {
        CancelBlocking();
        layer.blocking.socketClosed = true;
    }
    layer.created.erase(s);
    return sysnet::Close(Fd(s));
}

void ReleaseEverything() {
    for (auto& [s, r] : layer.registrations) sysnet::Unwatch(r.watch);
    layer.registrations.clear();
    const std::set<SOCKET> created = layer.created;
    for (SOCKET s : created) CloseDescriptor(s);
}

int ConnectWaiting(SOCKET s, const sockaddr_in& target) {
    const int fd = Fd(s);
    sysnet::SetNonBlocking(fd, true);
    const int started = sysnet::StartConnect(fd, target.sin_addr.s_addr, target.sin_port);
    if (started <= 0) {
        const Fault fault = sysnet::LastFault();
        sysnet::SetNonBlocking(fd, false);
        return started == 0 ? 0 : Fail(ErrorOf(fault));
    }
    StartBlocking(s);
    layer.blocking.watch = sysnet::Watch(fd, sysnet::WatchWrite, OnConnectReady);
    const bool finished = PumpWhileBlocking([] { return layer.blocking.ready; });
    sysnet::Unwatch(layer.blocking.watch);
    const bool socketClosed = layer.blocking.socketClosed;
    layer.blocking = {};
    if (!finished) {
        if (!socketClosed) sysnet::SetNonBlocking(fd, false);
        return Fail(WSAEINTR);
    }
    const Fault outcome = sysnet::ConnectOutcome(fd);
    sysnet::SetNonBlocking(fd, false);
    return outcome == Fault::None ? 0 : Fail(ErrorOf(outcome));
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Names in the reserved top-level domain "invalid" never resolve; they are
// answered at once instead of asking a name server that may not be reachable.
bool InReservedInvalidDomain(std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    const size_t dot = name.rfind('.');
    return SameText(dot == std::string_view::npos ? name : name.substr(dot + 1), "invalid");
}

hostent* FillHostEntry(const std::string& name, const std::vector<uint32_t>& addresses) {
    HostEntryStorage& host = layer.host;
    host = {};
    std::snprintf(host.name.data(), host.name.size(), "%s", name.c_str());
    size_t count = 0;
    for (; count < addresses.size() && count < size_t(MaxAddresses); ++count) {
        std::memcpy(host.addresses[count].data(), &addresses[count], 4);
        host.addressList[count] = host.addresses[count].data();
    }
    host.addressList[count] = nullptr;
    host.entry.h_name = host.name.data();
    host.entry.h_aliases = host.aliases.data();
    host.entry.h_addrtype = AF_INET;
    host.entry.h_length = 4;
    host.entry.h_addr_list = host.addressList.data();
    return &host.entry;
}

// One part of a dotted address: 1 to 3 digits, 0 to 255, no leading zero
// (which some parsers read as octal). Advances `text` past it.
bool ReadAddressPart(const char*& text, uint32_t* value) {
    int digits = 0;
    uint32_t number = 0;
    while (*text >= '0' && *text <= '9' && digits < 4) {
        number = number * 10 + uint32_t(*text - '0');
        ++text;
        ++digits;
    }
    if (digits == 0 || digits > 3 || number > 255 || (digits > 1 && text[-digits] == '0')) return false;
    *value = number;
    return true;
}

}  // namespace

// ---- Start-up, errors, the blocking call ----

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if ((versionRequested & 0xFF) < 1) return WSAVERNOTSUPPORTED;
    if (!data) return WSAEFAULT;
    *data = {};
    data->wVersion = SupportedVersion;
    data->wHighVersion = SupportedVersion;
    std::snprintf(data->szDescription, sizeof data->szDescription, "%s", Description);
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "%s", "Running");
    data->iMaxSockets = 1024;
    data->iMaxUdpDg = 65507;
    ++layer.startups;
    return 0;
}

int WSACleanup() {
    if (!Started()) return Fail(WSANOTINITIALISED);
    if (layer.blocking.active) return Fail(WSAEINPROGRESS);
    if (--layer.startups == 0) ReleaseEverything();
    return 0;
}

int WSAGetLastError() { return layer.lastError; }

void WSASetLastError(int error) { layer.lastError = error; }

BOOL WSAIsBlocking() { return layer.blocking.active ? TRUE : FALSE; }

int WSACancelBlockingCall() {
    if (!Started()) return Fail(WSANOTINITIALISED);
    if (!layer.blocking.active) return Fail(WSAEINVAL);
    CancelBlocking();
    return 0;
}

void core::ResetSockets() {
    if (layer.blocking.active) CancelBlocking();
    ReleaseEverything();
    layer.startups = 0;
    layer.lastError = 0;
}

// ---- Notifications ----

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events) {
    if (!Started()) return Fail(WSANOTINITIALISED);
    if (!sysnet::IsSocket(Fd(s))) return Fail(WSAENOTSOCK);
    if (!hwnd || events == 0) {
        Drop(s);
        return 0;
    }
    if (sysnet::SetNonBlocking(Fd(s), true) != 0) return FailWithFault();
    // A registration that replaces another keeps what is still owed: an FD_READ
    // waiting for its recv is not posted twice, an FD_CLOSE never comes twice.
    Registration& r = layer.registrations[s];
    r.window = hwnd;
    r.message = message;
    r.events = events;
    r.writePosted = false;
    Arm(s, r);
    return 0;
}

// ---- Sockets ----

SOCKET socket(int family, int type, int protocol) {
    int error = 0;
    if (!Started())
        error = WSANOTINITIALISED;
    else if (family != AF_INET)
        error = WSAEAFNOSUPPORT;
    else if (type != SOCK_STREAM && type != SOCK_DGRAM)
        error = WSAESOCKTNOSUPPORT;
    if (error) {
        Fail(error);
        return INVALID_SOCKET;
    }
    const int fd = sysnet::OpenSocket(type == SOCK_STREAM, protocol);
    if (fd < 0) {
        FailWithFault();
        return INVALID_SOCKET;
    }
    layer.created.insert(SOCKET(fd));
    return SOCKET(fd);
}

int closesocket(SOCKET s) {
    // Only sockets: a stale number must not close a file that reused it.
    if (!sysnet::IsSocket(Fd(s))) return Fail(WSAENOTSOCK);
    return CloseDescriptor(s) == 0 ? 0 : FailWithFault();
}

int connect(SOCKET s, const sockaddr* address, int length) {
    if (!Started()) return Fail(WSANOTINITIALISED);
    if (layer.blocking.active) return Fail(WSAEINPROGRESS);
    if (!address || length < int(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    sockaddr_in target;
    std::memcpy(static_cast<void*>(&target), address, sizeof target);
    if (target.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT);
    const int fd = Fd(s);
    if (!sysnet::IsSocket(fd)) return Fail(WSAENOTSOCK);
    if (!sysnet::IsNonBlocking(fd)) return ConnectWaiting(s, target);
    const int started = sysnet::StartConnect(fd, target.sin_addr.s_addr, target.sin_port);
    if (started == 0) return 0;
    return started > 0 ? Fail(WSAEWOULDBLOCK) : FailWithFault();
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    const int fd = Fd(s);
    if (!sysnet::IsSocket(fd)) return Fail(WSAENOTSOCK);
    if (!argument) return Fail(WSAEFAULT);
    switch (command) {
        case FIONBIO:
            // A socket that reports through messages stays non-blocking.
            if (!*argument && RegistrationOf(s)) return Fail(WSAEINVAL);
            return sysnet::SetNonBlocking(fd, *argument != 0) == 0 ? 0 : FailWithFault();
        case FIONREAD: {
            const long waiting = sysnet::Waiting(fd);
            if (waiting < 0) return FailWithFault();
            *argument = (unsigned long)waiting;
            return 0;
        }
        default: return Fail(WSAEINVAL);
    }
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    const long sent = sysnet::Send(Fd(s), buffer, length, flags);
    const Fault fault = sysnet::LastFault();
    // The socket is full: FD_WRITE comes again once it takes bytes.
    if ((sent < 0 && fault == Fault::WouldBlock) || (sent >= 0 && sent < length))
        if (Registration* r = RegistrationOf(s); r && r->writePosted) {
            r->writePosted = false;
            Arm(s, *r);
        }
    return sent < 0 ? Fail(ErrorOf(fault)) : int(sent);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    const long received = sysnet::Receive(Fd(s), buffer, length, flags);
    const Fault fault = sysnet::LastFault();
    // FD_READ comes again while data remains; FD_CLOSE once nothing does.
    if (Registration* r = RegistrationOf(s); r && r->awaitingRecv) {
        r->awaitingRecv = false;
        Arm(s, *r);
    }
    return received < 0 ? Fail(ErrorOf(fault)) : int(received);
}

// ---- Names, addresses, protocols ----

hostent* gethostbyname(const char* name) {
    int error = 0;
    if (!Started())
        error = WSANOTINITIALISED;
    else if (layer.blocking.active)
        error = WSAEINPROGRESS;
    else if (!name)
        error = WSAEFAULT;
    else if (InReservedInvalidDomain(name))
        error = WSAHOST_NOT_FOUND;
    if (error) {
        Fail(error);
        return nullptr;
    }
    const auto lookup = sysnet::StartLookup(name);
    if (!lookup) {
        FailWithFault();
        return nullptr;
    }
    StartBlocking(INVALID_SOCKET);
    const bool finished = PumpWhileBlocking([&] { return lookup->done.load(std::memory_order_acquire); });
    layer.blocking = {};
    if (!finished) {
        Fail(WSAEINTR);
        return nullptr;
    }
    if (lookup->fault != Fault::None) {
        Fail(ErrorOf(lookup->fault));
        return nullptr;
    }
    return FillHostEntry(lookup->canonicalName, lookup->addresses);
}

protoent* getprotobyname(const char* name) {
    if (!Started()) {
        Fail(WSANOTINITIALISED);
        return nullptr;
    }
    for (const ProtocolNumber& known : protocolNumbers) {
        if (!name || !SameText(name, known.name)) continue;
        ProtocolEntryStorage& protocol = layer.protocol;
        protocol = {};
        std::snprintf(protocol.name.data(), protocol.name.size(), "%s", known.name);
        protocol.entry.p_name = protocol.name.data();
        protocol.entry.p_aliases = protocol.aliases.data();
        protocol.entry.p_proto = known.number;
        return &protocol.entry;
    }
    Fail(WSANO_DATA);
    return nullptr;
}

uint32_t inet_addr(const char* text) {
    if (!text) return INADDR_NONE;
    std::array<uint8_t, 4> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t part = 0;
        if (i > 0 && *text++ != '.') return INADDR_NONE;
        if (!ReadAddressPart(text, &part)) return INADDR_NONE;
        bytes[i] = uint8_t(part);
    }
    if (*text) return INADDR_NONE;
    uint32_t address;  // the bytes in network order, as they stand in memory
    std::memcpy(&address, bytes.data(), sizeof address);
    return address;
}

char* inet_ntoa(in_addr address) {
    std::array<uint8_t, 4> bytes;
    std::memcpy(bytes.data(), &address.s_addr, bytes.size());
    std::snprintf(layer.dotted.data(), layer.dotted.size(), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return layer.dotted.data();
}

unsigned short htons(unsigned short value) {
    if constexpr (std::endian::native == std::endian::big) return value;
    return (unsigned short)((value << 8) | (value >> 8));
}

unsigned short ntohs(unsigned short value) { return htons(value); }

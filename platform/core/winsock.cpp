// The WinSock-style calls over the system side in sysnet.cpp: start-up and
// error numbers, sockets and their notifications as window messages, the
// blocking calls (connect, gethostbyname, getaddrinfo) that pump window messages
// while they wait, and the address and protocol helpers.
#include "platform/winsock.h"

#include <strings.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "platform/core/sockets.h"
#include "platform/core/sysnet.h"
#include "platform/core/window_internal.h"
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
constexpr const char* Description = "Orvandale sockets on Linux (BSD sockets, IPv4 and IPv6)";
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

// The one blocking call that may be waiting: connect or a name look-up.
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
    core::ResolverHook resolverHook = nullptr;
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

int ConnectWaiting(SOCKET s, const sysnet::Endpoint& target) {
    const int fd = Fd(s);
    sysnet::SetNonBlocking(fd, true);
    const int started = sysnet::StartConnect(fd, target);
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

// The host entry of an IPv4 look-up (gethostbyname asks for that family alone).
hostent* FillHostEntry(const std::string& name, const std::vector<sysnet::Endpoint>& addresses) {
    HostEntryStorage& host = layer.host;
    host = {};
    std::snprintf(host.name.data(), host.name.size(), "%s", name.c_str());
    size_t count = 0;
    for (; count < addresses.size() && count < size_t(MaxAddresses); ++count) {
        std::memcpy(host.addresses[count].data(), addresses[count].address.data(), 4);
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

// The answer of the resolver hook, when it has one for the name, as a finished look-up.
std::shared_ptr<sysnet::Lookup> HookedLookup(const std::string& name, sysnet::Families families) {
    std::vector<std::string> texts;
    if (!layer.resolverHook || !layer.resolverHook(name, &texts)) return nullptr;
    auto lookup = std::make_shared<sysnet::Lookup>();
    lookup->name = lookup->canonicalName = name;
    for (const std::string& text : texts) {
        sysnet::Endpoint address;
        address.inet6 = text.find(':') != std::string::npos;
        const bool wanted = families == sysnet::Families::Both || address.inet6 == (families == sysnet::Families::V6);
        if (wanted && sysnet::ParseAddress(address.inet6, text.c_str(), address.address.data()))
            lookup->addresses.push_back(address);
    }
    if (lookup->addresses.empty()) lookup->fault = texts.empty() ? Fault::HostNotFound : Fault::NoData;
    lookup->done = true;
    return lookup;
}

// Looks the name up, dispatching window messages while the resolver works.
// The finished look-up (its fault tells whether it found anything), or null
// with the error set when it could not run or was cancelled.
std::shared_ptr<sysnet::Lookup> LookUpWaiting(const char* name, sysnet::Families families, bool numericOnly) {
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
    if (auto answered = HookedLookup(name, families)) return answered;
    const auto lookup = sysnet::StartLookup(name, families, numericOnly);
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
    return lookup;
}

// A decimal port of at most 65535 in network order; null or empty gives 0.
bool ReadService(const char* service, uint16_t* port) {
    unsigned value = 0;
    for (const char* c = service ? service : ""; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + unsigned(*c - '0');
        if (value > 0xFFFF) return false;
    }
    *port = htons(uint16_t(value));
    return true;
}

// One element of getaddrinfo's list, with its address behind it in one block.
struct AddressInfoBlock {
    addrinfo info;  // first, so the list's pointers are the blocks' own
    sockaddr_in in;
    sockaddr_in6 in6;
};

addrinfo* NewAddressInfo(const sysnet::Endpoint& address, uint16_t port, int socketType, int protocol) {
    auto* block = new AddressInfoBlock{};
    addrinfo& info = block->info;
    info.ai_socktype = socketType;
    info.ai_protocol = protocol;
    if (address.inet6) {
        block->in6.sin6_family = AF_INET6;
        block->in6.sin6_port = port;
        std::memcpy(block->in6.sin6_addr.s6_addr, address.address.data(), 16);
        block->in6.sin6_scope_id = address.scope;
        info.ai_family = AF_INET6;
        info.ai_addrlen = sizeof block->in6;
        info.ai_addr = reinterpret_cast<sockaddr*>(&block->in6);
    } else {
        block->in.sin_family = AF_INET;
        block->in.sin_port = port;
        std::memcpy(&block->in.sin_addr.s_addr, address.address.data(), 4);
        info.ai_family = AF_INET;
        info.ai_addrlen = sizeof block->in;
        info.ai_addr = reinterpret_cast<sockaddr*>(&block->in);
    }
    return &info;
}

bool KnownFamily(int family) { return family == AF_INET || family == AF_INET6; }

int FailLookup(int error) {
    layer.lastError = error;
    return error;
}

// The endpoint of a sockaddr_in or sockaddr_in6 of `length` bytes; 0 or the error.
int EndpointOf(const sockaddr* address, int length, sysnet::Endpoint* endpoint) {
    if (!address || length < int(sizeof(sockaddr_in))) return WSAEFAULT;
    short family = 0;
    std::memcpy(&family, address, sizeof family);
    if (family == AF_INET) {
        sockaddr_in in;
        std::memcpy(static_cast<void*>(&in), address, sizeof in);
        std::memcpy(endpoint->address.data(), &in.sin_addr.s_addr, 4);
        endpoint->port = in.sin_port;
        return 0;
    }
    if (family != AF_INET6) return WSAEAFNOSUPPORT;
    if (length < int(sizeof(sockaddr_in6))) return WSAEFAULT;
    sockaddr_in6 in6;
    std::memcpy(static_cast<void*>(&in6), address, sizeof in6);
    endpoint->inet6 = true;
    std::memcpy(endpoint->address.data(), in6.sin6_addr.s6_addr, 16);
    endpoint->port = in6.sin6_port;
    endpoint->scope = in6.sin6_scope_id;
    return 0;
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

void core::SetResolverHook(ResolverHook hook) { layer.resolverHook = hook; }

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
    else if (!KnownFamily(family))
        error = WSAEAFNOSUPPORT;
    else if (type != SOCK_STREAM && type != SOCK_DGRAM)
        error = WSAESOCKTNOSUPPORT;
    if (error) {
        Fail(error);
        return INVALID_SOCKET;
    }
    const int fd = sysnet::OpenSocket(type == SOCK_STREAM, protocol, family == AF_INET6);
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
    sysnet::Endpoint target;
    if (const int error = EndpointOf(address, length, &target)) return Fail(error);
    const int fd = Fd(s);
    if (!sysnet::IsSocket(fd)) return Fail(WSAENOTSOCK);
    if (!sysnet::IsNonBlocking(fd)) return ConnectWaiting(s, target);
    const int started = sysnet::StartConnect(fd, target);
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
    if (sent > 0) core::NoteSent();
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
    if (received > 0) core::NoteReceived();
    return received < 0 ? Fail(ErrorOf(fault)) : int(received);
}

// ---- Names, addresses, protocols ----

hostent* gethostbyname(const char* name) {
    const auto lookup = LookUpWaiting(name, sysnet::Families::V4, false);
    if (!lookup) return nullptr;
    if (lookup->fault != Fault::None) {
        Fail(ErrorOf(lookup->fault));
        return nullptr;
    }
    return FillHostEntry(lookup->canonicalName, lookup->addresses);
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    const addrinfo none;
    const addrinfo& asked = hints ? *hints : none;
    uint16_t port = 0;
    if (!result) return FailLookup(WSAEFAULT);
    *result = nullptr;
    if (asked.ai_family != AF_UNSPEC && !KnownFamily(asked.ai_family))
        return FailLookup(EAI_FAMILY);
    if (asked.ai_socktype != 0 && asked.ai_socktype != SOCK_STREAM && asked.ai_socktype != SOCK_DGRAM)
        return FailLookup(EAI_SOCKTYPE);
    if (!ReadService(service, &port)) return FailLookup(EAI_SERVICE);
    const sysnet::Families families = asked.ai_family == AF_INET    ? sysnet::Families::V4
                                      : asked.ai_family == AF_INET6 ? sysnet::Families::V6
                                                                    : sysnet::Families::Both;
    const auto lookup = LookUpWaiting(node, families, (asked.ai_flags & AI_NUMERICHOST) != 0);
    if (!lookup) return layer.lastError;
    if (lookup->fault != Fault::None) return FailLookup(ErrorOf(lookup->fault));
    addrinfo** next = result;
    for (const sysnet::Endpoint& address : lookup->addresses) {
        *next = NewAddressInfo(address, port, asked.ai_socktype, asked.ai_protocol);
        next = &(*next)->ai_next;
    }
    return 0;
}

void freeaddrinfo(addrinfo* list) {
    while (list) {
        addrinfo* next = list->ai_next;
        delete reinterpret_cast<AddressInfoBlock*>(list);  // the info is the block's first member
        list = next;
    }
}

int inet_pton(int family, const char* text, void* address) {
    if (!KnownFamily(family)) return Fail(WSAEAFNOSUPPORT);
    if (!text || !address) return 0;
    return sysnet::ParseAddress(family == AF_INET6, text, static_cast<uint8_t*>(address)) ? 1 : 0;
}

const char* inet_ntop(int family, const void* address, char* buffer, size_t size) {
    if (!KnownFamily(family) || !address || !buffer) {
        Fail(KnownFamily(family) ? WSAEFAULT : WSAEAFNOSUPPORT);
        return nullptr;
    }
    if (!sysnet::FormatAddress(family == AF_INET6, static_cast<const uint8_t*>(address), buffer, size)) {
        Fail(WSAEINVAL);
        return nullptr;
    }
    return buffer;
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

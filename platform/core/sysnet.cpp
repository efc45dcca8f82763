// The system side of the socket layer: BSD socket calls, getaddrinfo on a
// helper thread, and descriptor watches on the GLib main context.
#include "platform/core/sysnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace sysnet {
namespace {

// Turns system calls into results the rest of the program can read without errno: most calls
// return -1 on failure and leave a Fault here, one per thread, which success does not clear.
// ConnectOutcome and PeekState hand their fault straight back, and a look-up keeps its own in its
// Lookup. A connection goes from OpenSocket through SetNonBlocking and StartConnect to a write
// Watch, then ConnectOutcome. A look-up runs from StartLookup to RunLookup on its own thread,
// which fills the shared Lookup, sets `done` last and wakes the main context.
thread_local Fault lastFault = Fault::None;

struct ErrnoFault {
    int error;
    Fault fault;
};
// Searched from the top, first match wins. EWOULDBLOCK and EAGAIN may be the same number, which a
// table allows but the case labels of a switch would not.
constexpr ErrnoFault errnoFaults[] = {
    {EWOULDBLOCK, Fault::WouldBlock},
    {EAGAIN, Fault::WouldBlock},
    {EINPROGRESS, Fault::InProgress},
    {EALREADY, Fault::AlreadyInProgress},
    {EINTR, Fault::Interrupted},
    {EBADF, Fault::NotSocket},
    {ENOTSOCK, Fault::NotSocket},
    {EFAULT, Fault::BadAddress},
    {EINVAL, Fault::Invalid},
    {EMFILE, Fault::TooManySockets},
    {ENFILE, Fault::TooManySockets},
    {EMSGSIZE, Fault::MessageSize},
    {EPROTOTYPE, Fault::ProtocolType},
    {EPROTONOSUPPORT, Fault::ProtocolNotSupported},
    {ESOCKTNOSUPPORT, Fault::TypeNotSupported},
    {EOPNOTSUPP, Fault::NotSupported},
    {EAFNOSUPPORT, Fault::FamilyNotSupported},
    {EADDRINUSE, Fault::AddressInUse},
    {EADDRNOTAVAIL, Fault::AddressNotAvailable},
    {ENETDOWN, Fault::NetworkDown},
    {ENETUNREACH, Fault::NetworkUnreachable},
    {ECONNABORTED, Fault::ConnectionAborted},
    {ECONNRESET, Fault::ConnectionReset},
    {EPIPE, Fault::ConnectionReset},  // the peer has gone
    {ENOBUFS, Fault::NoBuffers},
    {ENOMEM, Fault::NoBuffers},
    {EISCONN, Fault::IsConnected},
    {ENOTCONN, Fault::NotConnected},
    {ESHUTDOWN, Fault::Shutdown},
    {ETIMEDOUT, Fault::TimedOut},
    {ECONNREFUSED, Fault::ConnectionRefused},
    {EHOSTUNREACH, Fault::HostUnreachable},
    {EHOSTDOWN, Fault::HostUnreachable},
    {EACCES, Fault::AccessDenied},
    {EPERM, Fault::AccessDenied},
};

Fault FromErrno(int error) {
    for (const ErrnoFault& entry : errnoFaults)
        if (entry.error == error) return entry.fault;
    // An errno without an entry, such as EIO, is reported as Invalid.
    return Fault::Invalid;
}

// -1 with the fault of errno, as every failing call below returns.
int Failed() {
    // Reads errno, so it has to run right after the failing call, before anything else can
    // overwrite it.
    lastFault = FromErrno(errno);
    return -1;
}

// EAI_SYSTEM does not get here: RunLookup takes the fault from errno for that code. Codes without
// a case, such as EAI_FAIL, count as permanent.
Fault FromResolver(int code) {
    switch (code) {
        case EAI_NONAME: return Fault::HostNotFound;
        case EAI_AGAIN: return Fault::TryAgain;
#ifdef EAI_NODATA
        case EAI_NODATA: return Fault::NoData;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY: return Fault::NoData;
#endif
        case EAI_MEMORY: return Fault::NoBuffers;
        default: return Fault::NoRecovery;
    }
}

// Bits other than the three known ones are dropped; 3 (OutOfBand and Peek) becomes MSG_OOB |
// MSG_PEEK.
int SystemFlags(int flags) {
    int system = 0;
    if (flags & OutOfBand) system |= MSG_OOB;
    if (flags & Peek) system |= MSG_PEEK;
    if (flags & DontRoute) system |= MSG_DONTROUTE;
    return system;
}

int SystemFamily(Families families) {
    switch (families) {
        case Families::V4: return AF_INET;
        case Families::V6: return AF_INET6;
        case Families::Both: return AF_UNSPEC;
    }
    return AF_UNSPEC;
}

// One entry of the resolver's answer as an endpoint; false for another family.
bool EndpointOf(const addrinfo& entry, Endpoint* endpoint) {
    if (!entry.ai_addr) return false;
    if (entry.ai_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry.ai_addr);
        // Only the first 4 bytes are written; the rest keep the zeros of a fresh Endpoint.
        std::memcpy(endpoint->address.data(), &in->sin_addr, 4);
        return true;
    }
    if (entry.ai_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry.ai_addr);
        endpoint->inet6 = true;
        std::memcpy(endpoint->address.data(), &in6->sin6_addr, 16);
        endpoint->scope = in6->sin6_scope_id;
        return true;
    }
    return false;
}

gpointer RunLookup(gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Lookup>*>(data);
    // The thread takes over its own reference, so the Lookup outlives a caller that has dropped
    // its pointer.
    std::shared_ptr<Lookup> lookup = std::move(*holder);
    delete holder;

    addrinfo hints{};
    hints.ai_family = SystemFamily(lookup->families);
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME | (lookup->numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    const int code = getaddrinfo(lookup->name.c_str(), nullptr, &hints, &list);
    if (code == 0) {
        // The resolver puts the canonical name in the first entry only; the name asked for stands
        // in when there is none.
        lookup->canonicalName = list->ai_canonname ? list->ai_canonname : lookup->name;
        for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
            Endpoint endpoint;
            if (EndpointOf(*entry, &endpoint)) lookup->addresses.push_back(endpoint);
        }
        freeaddrinfo(list);
        // The resolver succeeded, but no entry was IPv4 or IPv6.
        if (lookup->addresses.empty()) lookup->fault = Fault::NoData;
    } else {
        // EAI_SYSTEM means that the real cause is in errno.
        lookup->fault = code == EAI_SYSTEM ? FromErrno(errno) : FromResolver(code);
    }
    // The release store publishes the fields written above to a thread that sees `done` with an
    // acquire load. Nothing in the Lookup may be written after it.
    lookup->done.store(true, std::memory_order_release);
    // Null names the default context; a loop blocked there returns and can check `done`.
    g_main_context_wakeup(nullptr);
    return nullptr;
}

// Carries the handler through GLib's untyped data pointer. The source owns it and releases it
// through FreeWatch.
struct WatchData {
    WatchHandler handler;
};

gboolean OnWatch(gint fd, GIOCondition condition, gpointer data) {
    unsigned ready = 0;
    // A hang-up sets both bits, so a handler that watches only for reading can still get ready ==
    // 3.
    if (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR | G_IO_NVAL)) ready |= WatchRead;
    if (condition & (G_IO_OUT | G_IO_HUP | G_IO_ERR | G_IO_NVAL)) ready |= WatchWrite;
    // The handler may remove this very watch; GLib allows that during dispatch.
    static_cast<WatchData*>(data)->handler(fd, ready);
    // Keeps the watch installed until Unwatch removes it.
    return G_SOURCE_CONTINUE;
}

void FreeWatch(gpointer data) { delete static_cast<WatchData*>(data); }

// Does nothing but end the timeout; its firing is what lets WaitBriefly return.
gboolean EndWait(gpointer) { return G_SOURCE_REMOVE; }

}  // namespace

Fault LastFault() { return lastFault; }

int OpenSocket(bool stream, int protocol, bool inet6) {
    // Setting close-on-exec at creation leaves no moment in which another thread's fork and exec
    // could inherit the descriptor.
    const int fd = ::socket(inet6 ? AF_INET6 : AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, protocol);
    return fd < 0 ? Failed() : fd;
}

// A bad descriptor makes fstat fail and gives false; lastFault stays as it was.
bool IsSocket(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

int Close(int fd) { return ::close(fd) == 0 ? 0 : Failed(); }

int StartConnect(int fd, const Endpoint& target) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (target.inet6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        // The port is already in network order, so it is not swapped here.
        in6->sin6_port = target.port;
        std::memcpy(&in6->sin6_addr, target.address.data(), 16);
        in6->sin6_scope_id = target.scope;
        length = sizeof *in6;
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_port = target.port;
        std::memcpy(&in->sin_addr, target.address.data(), 4);
        length = sizeof *in;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return 0;
    // An interrupted connect carries on in the background, and calling it again would fail with
    // EALREADY, so it counts as in progress too.
    if (errno == EINPROGRESS || errno == EINTR) return 1;  // the kernel goes on connecting
    return Failed();
}

Fault ConnectOutcome(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so the outcome can be fetched only once; a second call
    // would report None.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return FromErrno(errno);
    return error ? FromErrno(error) : Fault::None;
}

int SetNonBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return Failed();
    // F_SETFL replaces the whole set of status flags, so the new value starts from the current
    // one. When nothing changes, the second system call is skipped.
    const int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0 ? 0 : Failed();
}

bool IsNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK);
}

long Send(int fd, const char* bytes, int count, int flags) {
    // A negative count would turn into a huge size_t below.
    if (count < 0) {
        lastFault = Fault::Invalid;
        return -1;
    }
    // May accept fewer than `count` bytes; the caller gets the number taken and sends the rest.
    // MSG_NOSIGNAL turns a broken connection into EPIPE.
    const ssize_t sent = ::send(fd, bytes, size_t(count), SystemFlags(flags) | MSG_NOSIGNAL);
    return sent < 0 ? Failed() : long(sent);
}

long Receive(int fd, char* buffer, int count, int flags) {
    if (count < 0) {
        lastFault = Fault::Invalid;
        return -1;
    }
    const ssize_t received = ::recv(fd, buffer, size_t(count), SystemFlags(flags));
    return received < 0 ? Failed() : long(received);
}

long Waiting(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? long(count) : Failed();
}

ReadState PeekState(int fd, Fault* error) {
    char byte;
    // MSG_DONTWAIT keeps this from blocking even on a blocking descriptor, and MSG_PEEK leaves the
    // byte for the next Receive. `error` is written only when the result is Failed.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return ReadState::Data;
    if (n == 0) return ReadState::Closed;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReadState::Nothing;
    *error = FromErrno(errno);
    return ReadState::Failed;
}

bool ParseAddress(bool inet6, const char* text, uint8_t* address) {
    // inet_pton gives 0 for malformed text and -1 for an unsupported family; both become false.
    return ::inet_pton(inet6 ? AF_INET6 : AF_INET, text, address) == 1;
}

bool FormatAddress(bool inet6, const uint8_t* address, char* buffer, size_t size) {
    return ::inet_ntop(inet6 ? AF_INET6 : AF_INET, address, buffer, socklen_t(size)) != nullptr;
}

std::shared_ptr<Lookup> StartLookup(const std::string& name, Families families, bool numericOnly) {
    auto lookup = std::make_shared<Lookup>();
    lookup->name = name;
    lookup->families = families;
    lookup->numericOnly = numericOnly;
    // A second reference on the heap, since the thread function takes a plain pointer. RunLookup
    // deletes it.
    auto* holder = new std::shared_ptr<Lookup>(lookup);
    GError* error = nullptr;
    // g_thread_new would abort the program on failure; this variant reports it.
    GThread* thread = g_thread_try_new("name look-up", RunLookup, holder, &error);
    if (!thread) {
        g_clear_error(&error);
        // The thread never ran, so the holder is still ours to free.
        delete holder;
        lastFault = Fault::NoBuffers;
        return nullptr;
    }
    g_thread_unref(thread);  // detached: a cancelled look-up finishes on its own
    return lookup;
}

unsigned Watch(int fd, unsigned conditions, WatchHandler handler) {
    // GLib's source ids are never 0, so 0 can stand for no watch, and Unwatch ignores it.
    if (!conditions) return 0;
    unsigned condition = G_IO_HUP | G_IO_ERR;
    if (conditions & WatchRead) condition |= G_IO_IN;
    if (conditions & WatchWrite) condition |= G_IO_OUT;
    return g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, GIOCondition(condition), OnWatch, new WatchData{handler},
                              FreeWatch);
}

void Unwatch(unsigned id) {
    if (id) g_source_remove(id);
}

void WaitBriefly(int milliseconds) {
    GSource* timeout = g_timeout_source_new(guint(milliseconds));
    g_source_set_callback(timeout, EndWait, nullptr, nullptr);
    g_source_attach(timeout, nullptr);
    // Blocks until some source is ready; the timeout guarantees that one will be.
    g_main_context_iteration(nullptr, TRUE);
    // Another source may have ended the wait first, and the unfired timeout would then stay
    // attached to the context.
    g_source_destroy(timeout);
    g_source_unref(timeout);
}

}  // namespace sysnet

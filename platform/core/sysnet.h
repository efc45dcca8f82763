// Internal: the system side of the socket layer. The BSD socket calls, the name
// look-up thread and descriptor watches on the GLib main context live in
// sysnet.cpp, behind names that do not collide with the WinSock-style API of
// platform/winsock.h (the two sets of declarations cannot meet in one file).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sysnet {

// What went wrong, in neither errno's nor WinSock's numbers: sysnet.cpp maps
// errno and the resolver's codes to these, winsock.cpp maps these to WinSock's.
enum class Fault {
    None,
    WouldBlock,
    InProgress,
    AlreadyInProgress,
    Interrupted,
    NotSocket,
    BadAddress,
    Invalid,
    TooManySockets,
    MessageSize,
    ProtocolType,
    ProtocolNotSupported,
    TypeNotSupported,
    NotSupported,
    FamilyNotSupported,
    AddressInUse,
    AddressNotAvailable,
    NetworkDown,
    NetworkUnreachable,
    ConnectionAborted,
    ConnectionReset,
    NoBuffers,
    IsConnected,
    NotConnected,
    Shutdown,
    TimedOut,
    ConnectionRefused,
    HostUnreachable,
    AccessDenied,
    HostNotFound,  // the resolver: no such name
    TryAgain,      // the resolver: a temporary failure
    NoRecovery,    // the resolver: a permanent failure
    NoData,        // the resolver: the name exists but has no address of the family asked for
};

// The fault of the last call below that failed.
Fault LastFault();

// Flags of Send and Receive.
constexpr int OutOfBand = 1;
constexpr int Peek = 2;
constexpr int DontRoute = 4;

// An IPv4 or IPv6 address and a port, all in network order; an IPv4 address
// fills the first 4 bytes.
struct Endpoint {
    bool inet6 = false;
    std::array<uint8_t, 16> address{};
    uint16_t port = 0;
    uint32_t scope = 0;  // IPv6 only: the interface of a link-local address
};

// An IPv4 (or IPv6) socket: stream (true) or datagram. The descriptor, or -1.
int OpenSocket(bool stream, int protocol, bool inet6);
bool IsSocket(int fd);
int Close(int fd);
// Starts connecting without waiting (the descriptor is non-blocking): 0 connected,
// 1 in progress (writable once done), -1 failed.
int StartConnect(int fd, const Endpoint& target);
// The outcome of a connection that was in progress, once the socket is writable.
Fault ConnectOutcome(int fd);
int SetNonBlocking(int fd, bool on);
bool IsNonBlocking(int fd);
long Send(int fd, const char* bytes, int count, int flags);  // never raises SIGPIPE
long Receive(int fd, char* buffer, int count, int flags);
long Waiting(int fd);  // bytes that can be read now, -1 on failure

// What reading would give now, without taking anything.
enum class ReadState { Nothing, Data, Closed, Failed };
ReadState PeekState(int fd, Fault* error);

// Address text of one family (a dotted IPv4 address, or IPv6) to its bytes in
// network order (4 or 16 of them) and back; false when it is no such address or
// the buffer is too small.
bool ParseAddress(bool inet6, const char* text, uint8_t* address);
bool FormatAddress(bool inet6, const uint8_t* address, char* buffer, size_t size);

// Which families a look-up asks for.
enum class Families { V4, V6, Both };

// A name look-up on a helper thread. `done` turns true once the other fields
// hold the answer; the main context is woken then.
struct Lookup {
    std::string name;  // what was asked for; these three are not changed once the thread runs
    Families families = Families::V4;
    bool numericOnly = false;  // only an address literal is taken; no name server is asked
    std::atomic<bool> done{false};
    std::string canonicalName;
    std::vector<Endpoint> addresses;  // in the resolver's order, port 0
    Fault fault = Fault::None;
};
// Null when no thread could be started (LastFault tells why).
std::shared_ptr<Lookup> StartLookup(const std::string& name, Families families, bool numericOnly);

// Watches on the default main context. The handler gets what is ready: a
// hang-up or an error counts as both readable and writable, so the caller's
// next system call finds out what happened.
constexpr unsigned WatchRead = 1;
constexpr unsigned WatchWrite = 2;
using WatchHandler = void (*)(int fd, unsigned ready);
unsigned Watch(int fd, unsigned conditions, WatchHandler handler);  // 0 when nothing to watch
void Unwatch(unsigned id);
// One iteration of the main context that waits at most `milliseconds` for a source.
void WaitBriefly(int milliseconds);

}  // namespace sysnet

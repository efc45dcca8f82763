// WinSock-style sockets over BSD sockets, IPv4 and IPv6. Notifications arrive
// as window messages registered with WSAAsyncSelect. The calls of WinSock 1.1
// keep their IPv4 shape (sockaddr_in, inet_addr, gethostbyname); IPv6 is
// reached through the protocol-independent calls that WinSock 2 added for it
// (getaddrinfo, inet_pton, inet_ntop, sockaddr_in6), which also give IPv4.
// This header must not be combined with the system's socket headers in one file:
// the layer's implementation keeps the system calls in a file of their own.
//
// A SOCKET is the system's descriptor. Every call fails with WSANOTINITIALISED
// until WSAStartup has succeeded, except the byte transfer and control calls on
// a descriptor the caller already holds (send, recv, ioctlsocket, closesocket),
// WSAGetLastError and the pure conversions (inet_addr, inet_ntoa, inet_pton,
// inet_ntop, htons, ntohs).
#pragma once
#include "platform/types.h"

using SOCKET = unsigned int;
constexpr SOCKET INVALID_SOCKET = ~0u;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;  // WinSock's number
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;
constexpr long FIONBIO = long(0x8004667Eu);   // argument non-zero: non-blocking
constexpr long FIONREAD = long(0x4004667Fu);  // argument set to the bytes waiting

// Flags of send and recv.
constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int MSG_DONTROUTE = 0x4;

// Events for WSAAsyncSelect; the notification carries the event in the low word
// of its long parameter and the error in the high word.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_CLOSE = 0x20;

// Error numbers reported by WSAGetLastError.
constexpr int WSAEINTR = 10004;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// getaddrinfo's results: WinSock's error numbers under their resolver names.
constexpr int EAI_AGAIN = WSATRY_AGAIN;
constexpr int EAI_BADFLAGS = WSAEINVAL;
constexpr int EAI_FAIL = WSANO_RECOVERY;
constexpr int EAI_FAMILY = WSAEAFNOSUPPORT;
constexpr int EAI_MEMORY = WSAENOBUFS;
constexpr int EAI_NONAME = WSAHOST_NOT_FOUND;
constexpr int EAI_NODATA = WSANO_DATA;
constexpr int EAI_SERVICE = 10109;  // WSATYPE_NOT_FOUND
constexpr int EAI_SOCKTYPE = WSAESOCKTNOSUPPORT;

// Flags of addrinfo.
constexpr int AI_CANONNAME = 0x2;
constexpr int AI_NUMERICHOST = 0x4;  // the node is an address literal; no name server is asked

constexpr size_t INET_ADDRSTRLEN = 16;   // "255.255.255.255" and its zero byte
constexpr size_t INET6_ADDRSTRLEN = 46;  // the longest IPv6 text and its zero byte

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion = 0;
    WORD wHighVersion = 0;
    char szDescription[WSADESCRIPTION_LEN + 1] = {};
    char szSystemStatus[WSASYS_STATUS_LEN + 1] = {};
    unsigned short iMaxSockets = 0;
    unsigned short iMaxUdpDg = 0;
    char* lpVendorInfo = nullptr;
};

struct in_addr {
    uint32_t s_addr = 0;  // network byte order
};

struct sockaddr {
    unsigned short sa_family = 0;
    char sa_data[14] = {};
};

struct sockaddr_in {
    short sin_family = 0;
    unsigned short sin_port = 0;  // network byte order
    in_addr sin_addr;
    char sin_zero[8] = {};
};

struct in6_addr {
    uint8_t s6_addr[16] = {};
};

struct sockaddr_in6 {
    short sin6_family = 0;
    unsigned short sin6_port = 0;  // network byte order
    uint32_t sin6_flowinfo = 0;
    in6_addr sin6_addr;
    uint32_t sin6_scope_id = 0;
};

struct addrinfo {
    int ai_flags = 0;
    int ai_family = 0;
    int ai_socktype = 0;
    int ai_protocol = 0;
    size_t ai_addrlen = 0;
    char* ai_canonname = nullptr;
    sockaddr* ai_addr = nullptr;  // a sockaddr_in or a sockaddr_in6, by ai_family
    addrinfo* ai_next = nullptr;
};

struct hostent {
    char* h_name = nullptr;
    char** h_aliases = nullptr;
    short h_addrtype = 0;
    short h_length = 0;
    char** h_addr_list = nullptr;
};

struct protoent {
    char* p_name = nullptr;
    char** p_aliases = nullptr;
    short p_proto = 0;
};

int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
BOOL WSAIsBlocking();
int WSACancelBlockingCall();
// Posts `message` to `hwnd` with wParam = the socket and lParam =
// MAKELPARAM(event, error): FD_READ while data waits (again after each recv that
// leaves some), FD_WRITE when the socket becomes writable, FD_CLOSE once the peer
// has closed and everything it sent has been read, or on a connection error.
// Makes the socket non-blocking. Events 0 or a null window: no more messages.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events);

// family AF_INET or AF_INET6.
SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
// Blocking connect to a sockaddr_in or a sockaddr_in6 (the socket's family):
// pumps window messages while it waits, as a blocking hook does.
int connect(SOCKET s, const sockaddr* address, int length);
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);

uint32_t inet_addr(const char* text);  // INADDR_NONE when the text is not a dotted address
char* inet_ntoa(in_addr address);
unsigned short htons(unsigned short value);
unsigned short ntohs(unsigned short value);
// IPv4 addresses of the name. Pumps window messages while the look-up runs.
hostent* gethostbyname(const char* name);
// Every address of `node` for the family of `hints` (AF_UNSPEC: both), in the
// order the resolver gives them; `service` is null or a decimal port, put into
// every address. Pumps window messages while the look-up runs. 0, or an EAI_
// error (WSAGetLastError gives it too). The list goes back with freeaddrinfo.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
void freeaddrinfo(addrinfo* list);
// AF_INET or AF_INET6 addresses as text and back. inet_pton: 1 converted, 0 not
// an address of that family, -1 an unknown family. inet_ntop: the buffer, or
// null when it is too small or the family unknown.
int inet_pton(int family, const char* text, void* address);
const char* inet_ntop(int family, const void* address, char* buffer, size_t size);
protoent* getprotobyname(const char* name);

// WinSock-style sockets over BSD sockets, IPv4. Notifications arrive as window
// messages registered with WSAAsyncSelect.
// This header must not be combined with the system's socket headers in one file:
// the layer's implementation keeps the system calls in a file of their own.
#pragma once
#include "platform/types.h"

using SOCKET = unsigned int;
constexpr SOCKET INVALID_SOCKET = ~0u;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;
constexpr long FIONBIO = long(0x8004667Eu);

// Events for WSAAsyncSelect; the notification carries the event in the low word
// of its long parameter and the error in the high word.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

// Error numbers reported by WSAGetLastError.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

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
BOOL WSAIsBlocking();
int WSACancelBlockingCall();
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events);

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
// Blocking connect: pumps window messages while it waits, as a blocking hook does.
int connect(SOCKET s, const sockaddr* address, int length);
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);

uint32_t inet_addr(const char* text);  // INADDR_NONE when the text is not a dotted address
char* inet_ntoa(in_addr address);
unsigned short htons(unsigned short value);
unsigned short ntohs(unsigned short value);
// Pumps window messages while the look-up runs.
hostent* gethostbyname(const char* name);
protoent* getprotobyname(const char* name);

// The socket layer against real descriptors: a listener on 127.0.0.1 for
// connect and look-up, a local socket pair for the notifications.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/socket_pair.h"
#include "tests/support/tcp_listener.h"
#include "tests/unit/net/net_fixture.h"

namespace {

// Exercises the socket layer through its public calls: start-up state, name look-up, address text,
// connecting, and the window messages that report readable data. Tests on SocketLayerTest use the
// start-up record, window and notice log from their fixture; the plain TEST suites use none of
// these. A connection runs from a socket of the layer to a listener on which the test itself
// accepts and reads, so bytes are checked at the far end. Notices take another path: the test
// writes to the peer of a socket pair, pumps messages and compares the events collected in
// noticeWindow.
int ConnectToLoopback(SOCKET s, uint16_t port) {
    sockaddr_in address;
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

std::array<int, 4> BytesOf(uint32_t address) {
    std::array<unsigned char, 4> bytes;
    std::memcpy(bytes.data(), &address, 4);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

using SocketLayerTest = NetTest;

TEST_F(SocketLayerTest, StartupDescribesTheLayer) {
    // A WinSock version word has the major number in its low byte and the minor in its high byte;
    // 0x0101 is 1.1.
    EXPECT_EQ(startup.wVersion, 0x0101);
    EXPECT_EQ(startup.wHighVersion, 0x0101);
    EXPECT_NE(std::string(startup.szDescription).find("IPv4 and IPv6"), std::string::npos) << startup.szDescription;
    EXPECT_STREQ(startup.szSystemStatus, "Running");
}

// Runs without the fixture because it needs a layer that has not been started. How a call fails
// depends on its return type: INVALID_SOCKET, a null pointer, SOCKET_ERROR, or the error code
// itself for getaddrinfo. The end of the test starts the layer once and shows that one clean-up
// uses that start-up up.
TEST(SocketLayerBeforeStartup, CallsFailWithNotInitialised) {
    // Has to come first: a start-up left by an earlier test in this process would let the calls
    // below succeed.
    headless::Reset();
    // The pair comes from the test support, since socket() has to fail here. It gives connect and
    // WSAAsyncSelect a real descriptor, so their failure cannot be put down to a bad handle.
    SocketPair pair = MakeSocketPair();
    struct Call {
        const char* name;
        std::function<bool()> fails;
    };
    const Call calls[] = {
        {"socket", [] { return socket(AF_INET, SOCK_STREAM, 0) == INVALID_SOCKET; }},
        {"gethostbyname", [] { return gethostbyname("localhost") == nullptr; }},
        {"getaddrinfo",
         [] {
             addrinfo* list = nullptr;
             // The error is both the return value and the last error, and list stays null, so a
             // caller has nothing to free.
             return getaddrinfo("localhost", nullptr, nullptr, &list) == WSANOTINITIALISED && !list;
         }},
        {"getprotobyname", [] { return getprotobyname("tcp") == nullptr; }},
        {"connect", [&] { return ConnectToLoopback(SOCKET(pair.ours), 23) == SOCKET_ERROR; }},
        {"WSAAsyncSelect",
         [&] { return WSAAsyncSelect(SOCKET(pair.ours), nullptr, SocketNotification, FD_READ) == SOCKET_ERROR; }},
        {"WSACancelBlockingCall", [] { return WSACancelBlockingCall() == SOCKET_ERROR; }},
        {"WSACleanup", [] { return WSACleanup() == SOCKET_ERROR; }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // Cleared before each call, so that the code checked below was set by this row and not
        // left over from the row before.
        WSASetLastError(0);
        EXPECT_TRUE(call.fails());
        EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    }

    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "one clean-up for each start-up";
    CloseSocketPair(pair);
}

// Takes the path of a client: look the name up, copy the address out, connect, send, close. The
// address passed to connect is the one the look-up returned, so the two are shown to agree on byte
// order.
TEST_F(SocketLayerTest, ConnectsToALoopbackListenerFoundByName) {
    TcpListener listener = ListenOnLoopback();
    ASSERT_NE(listener.port, 0);

    const hostent* host = gethostbyname("localhost");
    ASSERT_NE(host, nullptr) << WSAGetLastError();
    EXPECT_EQ(host->h_addrtype, AF_INET);
    EXPECT_EQ(host->h_length, 4);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    in_addr first;
    // The entries of h_addr_list are char pointers to raw bytes in network order. Copying avoids
    // reading through a pointer that may not be aligned for a 32-bit value, and keeps the address
    // when a later look-up reuses the hostent.
    std::memcpy(&first.s_addr, host->h_addr_list[0], 4);
    EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");

    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in address;
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port);
    address.sin_addr = first;
    ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << WSAGetLastError();
    EXPECT_FALSE(WSAIsBlocking());

    // The kernel completes the handshake as soon as the connection is in the listener's queue, so
    // connect can return before anyone accepts. That is why one thread can play both ends here.
    const int server = AcceptClient(listener);
    ASSERT_GE(server, 0);
    // The zero byte and 0xff show that data goes by its length and is not treated as text. The
    // expected string needs the explicit 4 for the same reason; without it, it would end after
    // "hi".
    EXPECT_EQ(send(s, "hi\0\xff", 4, 0), 4);
    EXPECT_EQ(ReadBytes(server, 4), std::string("hi\0\xff", 4));
    EXPECT_EQ(closesocket(s), 0);
    CloseDescriptor(server);
    CloseListener(listener);
}

TEST_F(SocketLayerTest, ConnectToAPortWithoutListenerIsRefused) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    // On loopback a port without a listener is answered with a reset at once, so this gives a
    // refusal and not a long wait.
    EXPECT_EQ(ConnectToLoopback(s, UnusedPort()), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_FALSE(WSAIsBlocking());
}

// The top-level domain .invalid is reserved for names that do not exist, so the result does not
// depend on the network the test runs in. The failed look-up must also leave the blocking state,
// or later calls would find the layer busy.
TEST_F(SocketLayerTest, UnresolvableNameIsHostNotFound) {
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_FALSE(WSAIsBlocking());
}

TEST(SocketAddresses, OnlyDottedAddressesParse) {
    struct Case {
        const char* text;
        bool valid;
        std::array<int, 4> bytes;  // in memory order, that is network order
    };
    const Case cases[] = {
        {"127.0.0.1", true, {127, 0, 0, 1}},
        {"10.1.2.3", true, {10, 1, 2, 3}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"192.168.255.254", true, {192, 168, 255, 254}},
        {"255.255.255.255", false, {}},  // all bits set is INADDR_NONE itself
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"256.1.1.1", false, {}},
        {"1..2.3", false, {}},
        {"010.1.1.1", false, {}},
        {"0x7f.0.0.1", false, {}},
        {"1.2.3.4 ", false, {}},
        {" 1.2.3.4", false, {}},
        {"1.2.3.-4", false, {}},
        {"host.example", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t address = inet_addr(c.text);
        if (!c.valid) {
            EXPECT_EQ(address, INADDR_NONE);
            continue;
        }
        EXPECT_EQ(BytesOf(address), c.bytes);
        in_addr in;
        in.s_addr = address;
        EXPECT_STREQ(inet_ntoa(in), c.text);
    }
    unsigned short port = htons(23);
    std::array<unsigned char, 2> portBytes;
    // Looks at memory and not at the number, which differs between hosts: 23 is 0x0017, so network
    // order puts 0 first and 23 second. On a big-endian host htons changes nothing and the bytes
    // are the same.
    std::memcpy(portBytes.data(), &port, 2);
    EXPECT_EQ(portBytes, (std::array<unsigned char, 2>{0, 23}));
    EXPECT_EQ(ntohs(port), 23);
}

// inet_pton has three results: 1 for converted, 0 for text that is no address of the family, and
// -1 for an unknown family. What converted is formatted again, which gives the short form: zeros
// collapsed to "::", letters in lower case, and a dotted tail for a mapped IPv4 address.
TEST(SocketAddresses, Ipv6TextConvertsBothWays) {
    struct Case {
        int family;
        const char* text;
        int result;             // of inet_pton
        const char* formatted;  // inet_ntop of the bytes
    };
    const Case cases[] = {
        {AF_INET6, "::1", 1, "::1"},
        {AF_INET6, "0:0:0:0:0:0:0:1", 1, "::1"},
        {AF_INET6, "FE80::1:2", 1, "fe80::1:2"},
        {AF_INET6, "::ffff:10.1.2.3", 1, "::ffff:10.1.2.3"},
        {AF_INET6, "[::1]", 0, nullptr},
        {AF_INET6, "1::2::3", 0, nullptr},
        {AF_INET6, "10.1.2.3", 0, nullptr},
        {AF_INET6, "", 0, nullptr},
        {AF_INET, "10.1.2.3", 1, "10.1.2.3"},
        {AF_INET, "::1", 0, nullptr},
        {99, "::1", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With 16 bytes this is the larger of the two address types, so it also has room for the 4
        // bytes of an AF_INET row.
        in6_addr bytes;
        EXPECT_EQ(inet_pton(c.family, c.text, &bytes), c.result);
        if (c.result != 1) continue;
        char text[INET6_ADDRSTRLEN];
        EXPECT_STREQ(inet_ntop(c.family, &bytes, text, sizeof text), c.formatted);
        // Three bytes are too few for each row that gets here: even "::1" needs four with its
        // terminating zero.
        EXPECT_EQ(inet_ntop(c.family, &bytes, text, 3), nullptr) << "a buffer too small";
    }
}

// getaddrinfo against the test resolver: every address in the order given,
// the families asked for, the port in each; and its errors.
TEST_F(SocketLayerTest, AddressInfoListsEachAddressInOrder) {
    // The IPv6 address lies between two IPv4 ones, so a list grouped by family would fail the
    // order check.
    headless::SetHostAddresses("mixed.test", {"127.0.0.1", "::1", "10.1.2.3"});
    // An empty list makes the name unknown, which gives EAI_NONAME. The next name exists but has
    // no IPv6 address, which gives EAI_NODATA when that family is asked for.
    headless::SetHostAddresses("gone.test", {});
    headless::SetHostAddresses("v4only.test", {"10.1.2.3"});
    struct Case {
        const char* label;
        const char* node;
        const char* service;
        int family;
        int flags;
        int result;
        std::vector<std::string> addresses;  // "family address port"
    };
    // The first number in each address string is ai_family as printed: 2 is AF_INET and 23 is
    // AF_INET6, not to be confused with port 23 at the end. A null service gives port 0, and 65536
    // is the first number that a 16-bit port cannot hold.
    const Case cases[] = {
        {"both families", "mixed.test", "2323", AF_UNSPEC, 0, 0,
         {"2 127.0.0.1 2323", "23 ::1 2323", "2 10.1.2.3 2323"}},
        {"names compare without case", "MIXED.test", nullptr, AF_INET6, 0, 0, {"23 ::1 0"}},
        {"IPv4 only", "mixed.test", "23", AF_INET, 0, 0, {"2 127.0.0.1 23", "2 10.1.2.3 23"}},
        {"a literal", "::1", "23", AF_UNSPEC, AI_NUMERICHOST, 0, {"23 ::1 23"}},
        {"a system name is no literal", "localhost", "23", AF_UNSPEC, AI_NUMERICHOST, EAI_NONAME, {}},
        {"no such name", "gone.test", "23", AF_UNSPEC, 0, EAI_NONAME, {}},
        {"no address of the family", "v4only.test", "23", AF_INET6, 0, EAI_NODATA, {}},
        {"a reserved invalid name", "no-such-host.invalid", "23", AF_UNSPEC, 0, EAI_NONAME, {}},
        {"service not a number", "mixed.test", "telnet", AF_UNSPEC, 0, EAI_SERVICE, {}},
        {"port too large", "mixed.test", "65536", AF_UNSPEC, 0, EAI_SERVICE, {}},
        {"unknown family", "mixed.test", "23", 99, 0, EAI_FAMILY, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        addrinfo hints;
        hints.ai_family = c.family;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = c.flags;
        // In the error rows this stays null, so the loop below makes no pass and the empty address
        // list of the row matches.
        addrinfo* list = nullptr;
        EXPECT_EQ(getaddrinfo(c.node, c.service, &hints, &list), c.result);
        if (c.result != 0) {
            EXPECT_EQ(WSAGetLastError(), c.result);
            EXPECT_EQ(list, nullptr);
        }
        std::vector<std::string> addresses;
        for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            unsigned short port = 0;
            // The family decides which structure ai_addr points to. The address lies at a
            // different offset in each and the lengths differ, so ai_addrlen is checked against
            // the structure chosen.
            if (entry->ai_family == AF_INET6) {
                const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
                EXPECT_EQ(entry->ai_addrlen, sizeof *in6);
                inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
                port = ntohs(in6->sin6_port);
            } else {
                const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
                EXPECT_EQ(entry->ai_addrlen, sizeof *in);
                inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
                port = ntohs(in->sin_port);
            }
            EXPECT_EQ(entry->ai_socktype, SOCK_STREAM);
            addresses.push_back(std::to_string(entry->ai_family) + " " + text + " " + std::to_string(port));
        }
        EXPECT_EQ(addresses, c.addresses);
        // The list belongs to the layer's allocator and goes back through freeaddrinfo, after the
        // strings have been copied out of it.
        freeaddrinfo(list);
    }
    // gethostbyname keeps to IPv4: the IPv6 address of the name is left out.
    const hostent* host = gethostbyname("mixed.test");
    ASSERT_NE(host, nullptr);
    // Two of the name's three addresses are IPv4, so entries 0 and 1 are filled and entry 2 is the
    // null that ends the list. This is an ASSERT because entry 1 is read through below.
    ASSERT_NE(host->h_addr_list[1], nullptr);
    EXPECT_EQ(host->h_addr_list[2], nullptr);
    in_addr second;
    std::memcpy(&second.s_addr, host->h_addr_list[1], 4);
    EXPECT_STREQ(inet_ntoa(second), "10.1.2.3");
}

TEST_F(SocketLayerTest, ConnectsOverIpv6Loopback) {
    TcpListener listener = ListenOnLoopback(4, true);
    if (listener.fd < 0) GTEST_SKIP() << "this machine has no IPv6 loopback address";
    sockaddr_in6 address;
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(listener.port);
    ASSERT_EQ(inet_pton(AF_INET6, "::1", &address.sin6_addr), 1);
    const auto* target = reinterpret_cast<const sockaddr*>(&address);

    const SOCKET v4 = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(v4, INVALID_SOCKET);
    EXPECT_EQ(connect(v4, target, sizeof address), SOCKET_ERROR) << "an IPv4 socket cannot reach an IPv6 address";
    // The same address with the length of an IPv4 one: 16 bytes where an IPv6 address has 28. The
    // error code checked next belongs to this call, not to the one before it.
    EXPECT_EQ(connect(v4, target, sizeof(sockaddr_in)), SOCKET_ERROR) << "an IPv6 address is longer than that";
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    closesocket(v4);

    const SOCKET s = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_EQ(connect(s, target, sizeof address), 0) << WSAGetLastError();
    const int server = AcceptClient(listener);
    ASSERT_GE(server, 0);
    EXPECT_EQ(send(s, "v6", 2, 0), 2);
    EXPECT_EQ(ReadBytes(server, 2), "v6");
    EXPECT_EQ(closesocket(s), 0);
    CloseDescriptor(server);
    CloseListener(listener);
}

TEST_F(SocketLayerTest, TcpProtocolNumber) {
    const protoent* tcp = getprotobyname("tcp");
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->p_proto, 6);
    EXPECT_EQ(getprotobyname("no-such-protocol"), nullptr);
}

// The notices that WSAAsyncSelect posts follow what is left to read: one
// FD_READ at a time, again after a recv that leaves data, and FD_CLOSE only
// once the peer has closed and its last byte has been read.
TEST_F(SocketLayerTest, ReadAndCloseNoticesFollowWhatIsLeftToRead) {
    SocketPair pair = MakeSocketPair();
    const SOCKET s = SOCKET(pair.ours);
    ASSERT_EQ(WSAAsyncSelect(s, window, SocketNotification, FD_READ | FD_CLOSE), 0);
    char buffer[300];
    constexpr WORD R = WORD(FD_READ), C = WORD(FD_CLOSE);
    struct Step {
        const char* label;
        std::function<void()> act;
        std::vector<WORD> events;  // every notice so far
    };
    // The steps build on each other. 250 bytes bring one notice; reading 100 leaves 150 and brings
    // a second; the next recv has room for 300, takes the 150 and brings none. "tail" brings the
    // third, and reading 2 of its 4 bytes the fourth. The last 2 bring FD_CLOSE, and the recv that
    // returns 0 for end of stream adds nothing.
    const Step steps[] = {
        {"nothing waiting", [] {}, {}},
        {"250 bytes arrive", [&] { WriteAll(pair.peer, std::string(250, 'x')); }, {R}},
        {"nothing read: no second notice", [] {}, {R}},
        {"100 read, 150 left", [&] { EXPECT_EQ(recv(s, buffer, 100, 0), 100); }, {R, R}},
        {"the rest read", [&] { EXPECT_EQ(recv(s, buffer, 300, 0), 150); }, {R, R}},
        {"4 more bytes, then the peer closes",
         [&] {
             WriteAll(pair.peer, "tail");
             CloseDescriptor(pair.peer);
             // Marks this end as closed. Closing the same number again at the end of the test
             // could hit a descriptor opened since.
             pair.peer = -1;
         },
         {R, R, R}},
        {"2 of them read: no close yet", [&] { EXPECT_EQ(recv(s, buffer, 2, 0), 2); }, {R, R, R, R}},
        {"the last byte read: the close", [&] { EXPECT_EQ(recv(s, buffer, 300, 0), 2); }, {R, R, R, R, C}},
        {"the end read: nothing more", [&] { EXPECT_EQ(recv(s, buffer, 300, 0), 0); }, {R, R, R, R, C}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.act();
        PumpForNotices(step.events.size());
        // The whole list is compared, so a surplus or misplaced notice fails in the step where it
        // appears.
        EXPECT_EQ(Events(), step.events);
    }
    for (const Notice& notice : noticeWindow.notices) {
        EXPECT_EQ(notice.socket, s);
        EXPECT_EQ(notice.error, 0);
    }
    CloseSocketPair(pair);
}

// Data that arrived while the socket was registered must not be reported after the registration
// has ended. The rows end it by an empty event mask, by a null window and by closing the socket.
TEST_F(SocketLayerTest, NoNoticesOnceUnregisteredOrClosed) {
    struct Case {
        const char* label;
        std::function<void(SocketPair&, HWND)> end;
    };
    const Case cases[] = {
        {"no events", [](SocketPair& p, HWND w) { WSAAsyncSelect(SOCKET(p.ours), w, SocketNotification, 0); }},
        {"no window",
         [](SocketPair& p, HWND) { WSAAsyncSelect(SOCKET(p.ours), nullptr, SocketNotification, FD_READ); }},
        {"closesocket",
         [](SocketPair& p, HWND) {
             EXPECT_EQ(closesocket(SOCKET(p.ours)), 0);
             // The descriptor is already released, so the pair must not close it a second time.
             p.ours = -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        noticeWindow.notices.clear();
        SocketPair pair = MakeSocketPair();
        ASSERT_EQ(WSAAsyncSelect(SOCKET(pair.ours), window, SocketNotification, FD_READ | FD_CLOSE), 0);
        WriteAll(pair.peer, "x");  // waiting, but not yet noticed: no main-context iteration ran
        c.end(pair, window);
        // Two rounds give a late notice the chance to be raised in the first and dispatched in the
        // second.
        headless::Pump();
        headless::Pump();
        EXPECT_TRUE(noticeWindow.notices.empty());
        CloseSocketPair(pair);
    }
}

// A connect that waits keeps dispatching messages; any of three ways ends the
// wait, and connect fails with WSAEINTR.
TEST_F(SocketLayerTest, BlockingConnectEndsWhenCancelled) {
    struct Case {
        const char* label;
        std::function<void(SOCKET)> cancel;
        // Whether a quit message is still waiting after connect has returned. Ending the wait must
        // not swallow it, or the program's main loop would carry on.
        bool quitPending;
    };
    const Case cases[] = {
        {"WSACancelBlockingCall", [](SOCKET) { EXPECT_EQ(WSACancelBlockingCall(), 0); }, false},
        {"closesocket of the socket", [](SOCKET s) { EXPECT_EQ(closesocket(s), 0); }, false},
        {"the quit message", [](SOCKET) { PostQuitMessage(3); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TcpListener listener = ListenOnLoopback(0);
        // With the listener's queue full a further request goes unanswered, which is what keeps
        // connect waiting long enough to be cancelled.
        if (!FillBacklog(listener)) {
            CloseListener(listener);
            GTEST_SKIP() << "the kernel accepts every connection; a connect cannot be kept waiting";
        }
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(s, INVALID_SOCKET);
        bool blockingSeen = false;
        // Runs inside connect, when its wait dispatches ActNow. It refers to locals of this pass,
        // so it is valid for this pass alone.
        noticeWindow.onMessage = [&](UINT message) {
            if (message != ActNow) return;
            blockingSeen = WSAIsBlocking();
            c.cancel(s);
        };
        // Posted before the call, because the test has one thread: once connect waits, nothing
        // here runs except through the messages it dispatches.
        ASSERT_TRUE(PostMessage(window, ActNow, 0, 0));

        EXPECT_EQ(ConnectToLoopback(s, listener.port), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEINTR);
        EXPECT_TRUE(blockingSeen) << "the posted message was dispatched while connect waited";
        EXPECT_FALSE(WSAIsBlocking());
        // Has to follow the check for WSAEINTR, since this failing call replaces the last error
        // with WSAEINVAL.
        EXPECT_EQ(WSACancelBlockingCall(), SOCKET_ERROR) << "nothing left to cancel";
        EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
        int exitCode = 0;
        EXPECT_EQ(headless::QuitPending(&exitCode), c.quitPending);
        if (c.quitPending) {
            EXPECT_EQ(exitCode, 3);
        }

        CloseListener(listener);
        Fresh();
    }
}

}  // namespace

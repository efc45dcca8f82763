// The connection record's byte transfer over a local socket pair: the program's
// end non-blocking as after connect, the peer read and written by the test.
#include <algorithm>
#include <random>
#include <string>

#include "tests/support/socket_pair.h"
#include "tests/unit/net/net_fixture.h"

namespace {

class ConnectionTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        pair = MakeSocketPair();
        ASSERT_GE(pair.ours, 0);
        connection = {};
        connection.socket = SOCKET(pair.ours);
        unsigned long nonBlocking = 1;
        ASSERT_EQ(ioctlsocket(connection.socket, FIONBIO, &nonBlocking), 0);
    }
    void TearDown() override {
        NetTest::TearDown();
        connection = {};
        CloseSocketPair(pair);
    }

    // Notifications to the window go to HandleSocketEvent, as the terminal window does.
    void Register() {
        connection.notifyWindow = window;
        noticeWindow.handOn = true;
        ASSERT_EQ(WSAAsyncSelect(connection.socket, window, SocketNotification, NotifyEvents), 0);
    }

    SocketPair pair;
};

TEST_F(ConnectionTest, ReceiveWithNothingWaitingGivesZero) {
    BYTE buffer[200];
    EXPECT_EQ(ReceiveBytes(buffer, 100), 0);
    WriteAll(pair.peer, "abc");
    EXPECT_EQ(ReceiveBytes(buffer, 100), 3);
    EXPECT_EQ(ReceiveBytes(buffer, 100), 0);
}

TEST_F(ConnectionTest, SendsTheBytesAsGiven) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"terminal-type reply, zero byte inside", std::string("\xff\xfa\x18\x00vt100\xff\xf0", 11)},
        {"byte 255 once", "\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SendBytes(reinterpret_cast<const BYTE*>(c.bytes.data()), uint16_t(c.bytes.size())),
                  int(c.bytes.size()));
        EXPECT_EQ(ReadAvailable(pair.peer), c.bytes);
    }
}

// A paste far larger than the socket holds: what send does not take waits in
// order, and FD_WRITE brings it out once the peer reads.
TEST_F(ConnectionTest, LargeSendArrivesWholeAndInOrder) {
    Register();
    constexpr size_t Total = 1 << 20;
    std::mt19937 random(1234);
    std::string expected;
    expected.reserve(Total);
    while (expected.size() < Total) {
        const size_t size = std::min(std::uniform_int_distribution<size_t>(1, 300)(random), Total - expected.size());
        std::string piece;
        for (size_t i = 0; i < size; ++i) piece += char(random());
        SendBytes(reinterpret_cast<const BYTE*>(piece.data()), uint16_t(piece.size()));
        expected += piece;
    }
    ASSERT_FALSE(connection.pendingOutput.empty()) << "the peer read nothing, so the socket cannot have taken 1 MiB";

    std::string received;
    const bool whole = headless::PumpUntil(
        [&] {
            received += ReadAvailable(pair.peer);
            return received.size() >= Total;
        },
        20000);
    EXPECT_TRUE(whole) << received.size() << " of " << Total << " bytes arrived";
    EXPECT_TRUE(received == expected) << "bytes lost or out of order";
    EXPECT_TRUE(connection.pendingOutput.empty());
    const std::vector<WORD> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), WORD(FD_WRITE)), events.end());
}

}  // namespace

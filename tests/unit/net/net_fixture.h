// Fixtures of the net tests: a fresh socket layer with WinSock started, and a
// window that records the socket notifications it gets and, like the terminal
// window, can hand them to HandleSocketEvent.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "net/connection.h"
#include "net/transport.h"
#include "platform/headless.h"
#include "platform/headless_net.h"
#include "platform/user.h"
#include "platform/winsock.h"

struct Notice {
    SOCKET socket = INVALID_SOCKET;
    WORD event = 0;
    WORD error = 0;
};

// What the notification window does; reset for every test.
struct NoticeWindow {
    std::vector<Notice> notices;
    bool handOn = false;                 // pass each notification to HandleSocketEvent
    std::function<void(UINT)> onMessage;  // called for every other message of the window
};
inline NoticeWindow noticeWindow;

inline LRESULT NoticeWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == SocketNotification) {
        noticeWindow.notices.push_back({SOCKET(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))});
        if (noticeWindow.handOn) HandleSocketEvent(LOWORD(uintptr_t(lParam)));
        return 0;
    }
    if (noticeWindow.onMessage) noticeWindow.onMessage(message);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A message that a test posts so that its window does something in the middle
// of a blocking call (which keeps dispatching messages).
constexpr UINT ActNow = WM_USER + 1;

inline HWND MakeNoticeWindow() {
    WNDCLASS wc;
    wc.lpfnWndProc = NoticeWindowProc;
    wc.lpszClassName = "NoticeWindow";
    RegisterClass(&wc);
    return CreateWindow("NoticeWindow", "notices", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 800, nullptr,
                        nullptr, nullptr, nullptr);
}

// The events recorded so far, in order.
inline std::vector<WORD> Events() {
    std::vector<WORD> events;
    for (const Notice& n : noticeWindow.notices) events.push_back(n.event);
    return events;
}

// Pumps until `count` notices have arrived (or a while has passed), then once
// more so that a notice too many would show.
inline void PumpForNotices(size_t count) {
    headless::PumpUntil([&] { return noticeWindow.notices.size() >= count; }, 2000);
    headless::Pump();
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // The layer and the window as at the start of a test, for each case of a table.
    void Fresh() {
        headless::Reset();  // the socket layer with it
        noticeWindow = {};
        ASSERT_EQ(WSAStartup(0x0101, &startup), 0);
        window = MakeNoticeWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        headless::Reset();
        noticeWindow = {};
    }

    WSADATA startup;
    HWND window = nullptr;
};

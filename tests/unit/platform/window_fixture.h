// A window class that records every message it gets, and a fixture that starts
// each test from a fresh headless layer.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/headless.h"
#include "platform/user.h"

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Recorder {
    std::vector<Recorded> messages;
    // Optional: handles a message instead of DefWindowProc; returns true when it did.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handle;
};
inline Recorder recorder;

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    recorder.messages.push_back({hwnd, message, wParam, lParam});
    LRESULT result = 0;
    if (recorder.handle && recorder.handle(hwnd, message, wParam, lParam, &result)) return result;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline constexpr const char* RecorderClass = "Recorder";

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        recorder = {};
        WNDCLASS wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = RecorderClass;
        ASSERT_TRUE(RegisterClass(&wc));
    }
    void TearDown() override {
        headless::Reset();
        recorder = {};
    }

    static HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 100, int y = 100, int width = 400,
                           int height = 300, HMENU menu = nullptr) {
        return CreateWindow(RecorderClass, "Test", style, x, y, width, height, nullptr, menu, nullptr, nullptr);
    }

    // The messages of one kind that `hwnd` got, oldest first.
    static std::vector<Recorded> Received(HWND hwnd, UINT message) {
        std::vector<Recorded> found;
        for (const Recorded& r : recorder.messages)
            if (r.hwnd == hwnd && r.message == message) found.push_back(r);
        return found;
    }

    static std::vector<UINT> MessagesOf(HWND hwnd) {
        std::vector<UINT> found;
        for (const Recorded& r : recorder.messages)
            if (r.hwnd == hwnd) found.push_back(r.message);
        return found;
    }
};

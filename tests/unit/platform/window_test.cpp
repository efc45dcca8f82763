// Windows: geometry with frame, caption, menu bar and scroll bar; size limits
// in MoveWindow, maximise and user resizing; activation and focus; destruction
// of owned and child windows; caret, scroll bar, mouse and pixels.
#include "platform/gdi.h"
#include "tests/unit/platform/window_fixture.h"

namespace {

// Headless metrics.
constexpr int Frame = 4, Caption = 20, MenuBar = 20, ScrollBar = 17;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Windows : public LayerTest {};

// One window style with the client size and position it should give. The figures hold just for the
// outer rectangle the test uses, 400 by 300 at 100,100.
struct GeometryCase {
    const char* label;
    DWORD style;
    bool menu;
    int clientWidth, clientHeight;  // of a 400 by 300 window
    POINT clientOrigin;             // of a window at 100,100
};
// For the first case the client area is 400 - 8 - 17 + 1 = 376 wide and 300 - 8 - 20 - 20 = 252
// high, with its origin at 104,144. The scroll bar takes one pixel less from the client width than
// its own width.
const GeometryCase geometryCases[] = {
    {"overlapped with menu and scroll bar", WS_OVERLAPPEDWINDOW | WS_VSCROLL, true, 400 - 2 * Frame - ScrollBar + 1,
     300 - 2 * Frame - Caption - MenuBar, {100 + Frame, 100 + Frame + Caption + MenuBar}},
    {"overlapped", WS_OVERLAPPEDWINDOW, false, 400 - 2 * Frame, 300 - 2 * Frame - Caption,
     {100 + Frame, 100 + Frame + Caption}},
    {"popup with caption", WS_POPUP | WS_CAPTION, false, 400 - 2 * Frame, 300 - 2 * Frame - Caption,
     {100 + Frame, 100 + Frame + Caption}},
    {"popup with a border only", WS_POPUP | WS_BORDER, false, 400 - 2 * Frame, 300 - 2 * Frame,
     {100 + Frame, 100 + Frame}},
};

TEST_F(Windows, TheClientAreaIsTheOuterRectangleLessTheNonClientParts) {
    for (const GeometryCase& c : geometryCases) {
        SCOPED_TRACE(c.label);
        // The menu has no items, yet the bar is expected to take its full height.
        HMENU menu = c.menu ? CreateMenu() : nullptr;
        // None of the styles has WS_VISIBLE, so the geometry and the WM_SIZE checked below must be
        // there for a hidden window too.
        HWND hwnd = MakeWindow(c.style, 100, 100, 400, 300, menu);
        RECT client, outer;
        GetClientRect(hwnd, &client);
        GetWindowRect(hwnd, &outer);
        EXPECT_EQ(client.right, c.clientWidth);
        EXPECT_EQ(client.bottom, c.clientHeight);
        EXPECT_EQ(outer.right - outer.left, 400);
        // Mapping the client point 0,0 to the screen gives the place of the client area itself.
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        EXPECT_EQ(origin.x, c.clientOrigin.x);
        EXPECT_EQ(origin.y, c.clientOrigin.y);
        const auto sizes = Received(hwnd, WM_SIZE);
        ASSERT_FALSE(sizes.empty());
        // WM_SIZE carries the client size, width in the low word and height in the high word, not
        // the outer size.
        EXPECT_EQ(sizes.back().lParam, MAKELPARAM(c.clientWidth, c.clientHeight));
        DestroyWindow(hwnd);
    }
}

TEST_F(Windows, AChildSitsInItsParentsClientAreaWithoutAFrame) {
    HWND parent = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    // For a child window the menu argument carries the control id, here 7, which GetDlgCtrlID
    // gives back.
    HWND child = CreateWindow(RecorderClass, "", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, parent, reinterpret_cast<HMENU>(7),
                              nullptr, nullptr);
    RECT client, outer;
    GetClientRect(child, &client);
    GetWindowRect(child, &outer);
    EXPECT_EQ(client.right, 50);
    EXPECT_EQ(client.bottom, 40);
    // The child's position counts from the parent's client origin at 104,124, so 10,20 becomes
    // 114,144 on the screen.
    EXPECT_EQ(outer.left, 100 + Frame + 10);
    EXPECT_EQ(outer.top, 100 + Frame + Caption + 20);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_EQ(GetParent(child), parent);
}

// The terminal's limit: 80 by 24 cells of 9 by 18 pixels with frame, caption,
// menu bar and scroll bar.
constexpr int CellWidth = 9, CellHeight = 18;
// 720 + 8 + 17 - 1 = 744, using the same one pixel less for the scroll bar as the geometry cases.
constexpr int LimitWidth = 80 * CellWidth + 2 * Frame + ScrollBar - 1;
// 432 + 8 + 20 + 20 = 480.
constexpr int LimitHeight = 24 * CellHeight + 2 * Frame + Caption + MenuBar;

// A fixture whose window procedure answers WM_GETMINMAXINFO with the terminal's limit. The handler
// serves every window of the recorder class, so a second window made by a test is limited as well.
class SizeLimits : public LayerTest {
protected:
    void SetUp() override {
        // The base has to run first because it clears the recorder and with it any handler. The
        // handler in turn has to be in place before the window is made, since creation already
        // asks for the limit.
        LayerTest::SetUp();
        recorder.handle = [](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
            if (message != WM_GETMINMAXINFO) return false;
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // ptMaxSize is for maximising and ptMaxTrackSize for other size changes. ptMaxPosition
            // is left as it came, which is why the maximised window below sits at the default
            // place.
            info->ptMaxSize = {LimitWidth, LimitHeight};
            info->ptMaxTrackSize = {LimitWidth, LimitHeight};
            return true;
        };
        hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 60, 50, 500, 300, CreateMenu());
    }
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    SIZE Client() const {
        RECT r;
        GetClientRect(hwnd, &r);
        return {r.right, r.bottom};
    }
    HWND hwnd = nullptr;
};

TEST_F(SizeLimits, MoveWindowClampsToTheLimitAndTheClientAreaIsExactlyTheCells) {
    // The request of 3000 by 3000 is cut to 744 by 480, which leaves exactly 720 by 432 for the
    // cells. The position is not touched by the cut.
    MoveWindow(hwnd, 60, 50, 3000, 3000, FALSE);
    EXPECT_EQ(Client().cx, 80 * CellWidth);
    EXPECT_EQ(Client().cy, 24 * CellHeight);
    EXPECT_EQ(Received(hwnd, WM_SIZE).back().lParam, MAKELPARAM(80 * CellWidth, 24 * CellHeight));
    RECT outer;
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.left, 60);
    EXPECT_EQ(outer.top, 50);

    MoveWindow(hwnd, 60, 50, 300, 200, FALSE);
    // 300 - 8 - 17 + 1 = 276: the limit is a maximum, not a fixed size.
    EXPECT_EQ(Client().cx, 300 - 2 * Frame - ScrollBar + 1) << "smaller sizes stand";
}

TEST_F(SizeLimits, MaximisingGivesTheMaximisedSizeAtTheMaximisedPosition) {
    const SIZE before = Client();
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_EQ(Client().cx, 80 * CellWidth);
    EXPECT_EQ(Client().cy, 24 * CellHeight);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    // The frame hangs over the screen edge by its own 4 pixels, so the caption starts at the top
    // of the screen.
    EXPECT_EQ(outer.left, -Frame) << "the default maximised position";
    EXPECT_EQ(outer.top, -Frame);
    EXPECT_EQ(Received(hwnd, WM_SIZE).back().wParam, SIZE_MAXIMIZED);

    // Restoring must bring back the size from before, not keep the maximised one.
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(hwnd));
    EXPECT_EQ(Client().cx, before.cx);
    EXPECT_EQ(Client().cy, before.cy);
}

// The desktop maximises a window already at its largest size (the terminal's
// limit), gives it sizes while it is maximised, then restores it.
TEST_F(SizeLimits, AWindowTheDesktopMaximisedIsZoomedUntilTheDesktopRestoresIt) {
    // At the limit already, the window does not change size when maximised, so a WM_SIZE sent only
    // on a change of size would be missed.
    MoveWindow(hwnd, 60, 50, LimitWidth, LimitHeight, FALSE);
    // Cleared so that the count below covers the maximising alone.
    recorder.messages.clear();
    headless::Maximize(hwnd, true);
    EXPECT_TRUE(IsZoomed(hwnd));
    ASSERT_EQ(Received(hwnd, WM_SIZE).size(), 1u) << "maximised in place: WM_SIZE all the same";
    EXPECT_EQ(Received(hwnd, WM_SIZE).back().wParam, SIZE_MAXIMIZED);

    // A new size must not end the maximised state: WM_SIZE still says SIZE_MAXIMIZED until the
    // desktop restores the window.
    headless::Resize(hwnd, 300, 200);
    EXPECT_TRUE(IsZoomed(hwnd)) << "a size the desktop gives a maximised window";
    EXPECT_EQ(Received(hwnd, WM_SIZE).back().wParam, SIZE_MAXIMIZED);

    headless::Maximize(hwnd, false);
    EXPECT_FALSE(IsZoomed(hwnd));
    EXPECT_EQ(Received(hwnd, WM_SIZE).back().wParam, SIZE_RESTORED);
    RECT outer;
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.left, 60) << "back to the place before";
    // The width is the one from before maximising, not the 300 given in between.
    EXPECT_EQ(outer.right - outer.left, LimitWidth);
}

TEST_F(SizeLimits, UserResizingIsClampedAndCreationSizeToo) {
    // Each dimension is limited by itself: 2000 becomes 744 while 100 stands. The call returns the
    // outer size that was allowed.
    const SIZE allowed = headless::Resize(hwnd, 2000, 100);
    EXPECT_EQ(allowed.cx, LimitWidth);
    EXPECT_EQ(allowed.cy, 100);
    EXPECT_EQ(Client().cx, 80 * CellWidth);

    // Cleared after the resizing so that the order below starts with the creation of the second
    // window.
    recorder.messages.clear();
    HWND big = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VSCROLL, CW_USEDEFAULT, CW_USEDEFAULT, 5000, 5000, CreateMenu());
    RECT outer;
    GetWindowRect(big, &outer);
    EXPECT_EQ(outer.right - outer.left, LimitWidth);
    EXPECT_EQ(outer.bottom - outer.top, LimitHeight);
    EXPECT_EQ(outer.left, 40) << "CW_USEDEFAULT: the default place";
    const auto order = MessagesOf(big);
    // An ASSERT, because the two elements are read right after it.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], WM_GETMINMAXINFO) << "the limit applies before WM_CREATE";
    EXPECT_EQ(order[1], WM_CREATE);
}

TEST_F(Windows, ShowingATopLevelWindowActivatesItAndDeactivatesThePreviousOne) {
    HWND a = MakeWindow();
    // The default style of MakeWindow includes WS_VISIBLE, so creating the window is enough to
    // activate it.
    EXPECT_EQ(GetActiveWindow(), a);
    ASSERT_EQ(Received(a, WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(LOWORD(Received(a, WM_ACTIVATE)[0].wParam), WA_ACTIVE);
    EXPECT_EQ(GetFocus(), a) << "DefWindowProc gives the active window the focus";

    recorder.messages.clear();
    HWND b = MakeWindow();
    ASSERT_EQ(recorder.messages.empty(), false);
    // Collected over both windows, because the order between them matters: the old window hears
    // that it is inactive before the new one hears that it is active.
    std::vector<std::pair<HWND, WPARAM>> activations;
    for (const Recorded& r : recorder.messages)
        if (r.message == WM_ACTIVATE) activations.push_back({r.hwnd, r.wParam});
    EXPECT_EQ(activations, (std::vector<std::pair<HWND, WPARAM>>{{a, WA_INACTIVE}, {b, WA_ACTIVE}}));
    EXPECT_EQ(Received(a, WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(GetFocus(), b);

    recorder.messages.clear();
    // Leaves no window of the program active, as when the user turns to another program.
    headless::Deactivate();
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(LOWORD(Received(b, WM_ACTIVATE).at(0).wParam), WA_INACTIVE);
    headless::Activate(a);
    EXPECT_EQ(GetActiveWindow(), a);
    // Activation from the headless desktop counts as a click, unlike the WA_ACTIVE that came from
    // showing the window.
    EXPECT_EQ(LOWORD(Received(a, WM_ACTIVATE).at(0).wParam), WA_CLICKACTIVE);
}

TEST_F(Windows, SetFocusSendsKillFocusAndSetFocus) {
    HWND a = MakeWindow();
    HWND child = CreateWindow(RecorderClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
    recorder.messages.clear();
    // SetFocus returns the window that had the focus before. Each of the two messages names the
    // other window in its wParam.
    EXPECT_EQ(SetFocus(child), a);
    ASSERT_EQ(Received(a, WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(Received(a, WM_KILLFOCUS)[0].wParam, reinterpret_cast<WPARAM>(child));
    ASSERT_EQ(Received(child, WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(Received(child, WM_SETFOCUS)[0].wParam, reinterpret_cast<WPARAM>(a));
    EXPECT_EQ(GetFocus(), child);
}

// The focus lives in the active window: SetFocus on a window of another
// top-level window activates that one (a dialog shown, then the focus given
// back to its owner), but not a window that is not shown yet.
TEST_F(Windows, SetFocusOnAnotherTopLevelWindowActivatesIt) {
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    HWND child = CreateWindow(RecorderClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
    // The window shown last is the active one, so the focus has to move across top-level windows
    // here.
    ASSERT_EQ(GetActiveWindow(), b);
    recorder.messages.clear();
    // The return value is the focus holder from before the activation, although activating `a`
    // moves the focus by itself on the way to the child.
    EXPECT_EQ(SetFocus(child), b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), child);
    EXPECT_EQ(LOWORD(Received(b, WM_ACTIVATE).at(0).wParam), WA_INACTIVE);
    EXPECT_EQ(LOWORD(Received(a, WM_ACTIVATE).at(0).wParam), WA_ACTIVE);
    EXPECT_EQ(Received(b, WM_KILLFOCUS).size(), 1u) << "once";
    // Keys go to the focus window, not to the active top-level window. They are queued, so the
    // pump has to run before the message is recorded.
    headless::PressKey('A');
    headless::Pump();
    EXPECT_EQ(Received(child, WM_KEYDOWN).size(), 1u);

    // Made without WS_VISIBLE: giving it the focus must leave the active window as it was.
    HWND hidden = MakeWindow(WS_OVERLAPPEDWINDOW);
    SetFocus(hidden);
    EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(Windows, DestroyingTheActiveWindowActivatesItsOwner) {
    HWND owner = MakeWindow();
    HWND owned =
        CreateWindow(RecorderClass, "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 50, 50, owner, nullptr, nullptr, nullptr);
    // Shown after the others, `other` was active more recently than `owner`. A choice by recent
    // use would therefore pick the wrong window below.
    HWND other = MakeWindow();
    headless::Activate(owned);
    recorder.messages.clear();
    DestroyWindow(owned);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_TRUE(Received(other, WM_ACTIVATE).empty());
}

// Covers an owned popup, a child and a child of that child, so the destruction has to go down more
// than one level.
TEST_F(Windows, DestroyWindowTakesOwnedAndChildWindowsWithIt) {
    HWND owner = MakeWindow();
    HWND owned = CreateWindow(RecorderClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, owner, nullptr, nullptr, nullptr);
    HWND child = CreateWindow(RecorderClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
    HWND grandchild = CreateWindow(RecorderClass, "", WS_CHILD, 0, 0, 5, 5, child, nullptr, nullptr, nullptr);
    recorder.messages.clear();
    // Calls DestroyWindow again from inside WM_DESTROY, which must be refused without sending a
    // second round of messages. Returning false still lets DefWindowProc handle the message.
    recorder.handle = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_DESTROY) {
            EXPECT_FALSE(DestroyWindow(hwnd)) << "already on its way";
        }
        return false;
    };
    EXPECT_TRUE(DestroyWindow(owner));
    for (HWND hwnd : {owner, owned, child, grandchild}) {
        EXPECT_FALSE(IsWindow(hwnd));
        // The recorded messages outlive the windows, so the count can still be read by handle: one
        // WM_DESTROY each.
        EXPECT_EQ(Received(hwnd, WM_DESTROY).size(), 1u);
    }
    // Stale handles are safe.
    char text[8] = "x";
    EXPECT_EQ(GetWindowText(owner, text, sizeof text), 0);
    EXPECT_FALSE(DestroyWindow(owner));
    EXPECT_FALSE(ShowWindow(child, SW_SHOW));
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Windows, TextEnableAndVisibility) {
    HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    SetWindowText(hwnd, "myhost");
    char text[5];
    // The buffer of 5 takes "myho" and the NUL; the result is the number copied.
    EXPECT_EQ(GetWindowText(hwnd, text, sizeof text), 4);
    EXPECT_STREQ(text, "myho");
    // The result tells whether the window was disabled before the call, not whether the call
    // worked.
    EXPECT_FALSE(EnableWindow(hwnd, FALSE)) << "was enabled";
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, TRUE)) << "was disabled";
    // One message for each of the two changes of state above.
    EXPECT_EQ(Received(hwnd, WM_ENABLE).size(), 2u);
    // The result is the earlier visibility, so FALSE is right for a window that has just been
    // shown.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL)) << "was hidden";
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(Windows, TheCaretIsOneBarInClientPixels) {
    HWND hwnd = MakeWindow();
    // Without a caret both calls fail instead of creating one.
    EXPECT_FALSE(SetCaretPos(1, 1)) << "no caret yet";
    EXPECT_FALSE(ShowCaret(hwnd));
    // The null bitmap asks for a solid bar, 2 pixels wide and 16 high.
    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 16));
    EXPECT_FALSE(headless::Caret().visible) << "created hidden";
    SetCaretPos(80, 80);
    ShowCaret(hwnd);
    headless::CaretState state = headless::Caret();
    EXPECT_TRUE(state.created && state.visible);
    EXPECT_EQ(state.owner, hwnd);
    EXPECT_EQ(state.pos.x, 80);
    EXPECT_EQ(state.pos.y, 80);
    EXPECT_EQ(state.size.cx, 2);
    EXPECT_EQ(state.size.cy, 16);
    HideCaret(hwnd);
    EXPECT_FALSE(headless::Caret().visible);
    DestroyWindow(hwnd);
    EXPECT_FALSE(headless::Caret().created) << "the caret goes with its window";
}

TEST_F(Windows, TheScrollBarKeepsItsPositionInsideTheRange) {
    HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
    SetScrollRange(hwnd, SB_VERT, 1, 275, FALSE);
    // The position starts at 0, below the new minimum, so setting the range has already moved it
    // to 1.
    EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 275, TRUE), 1) << "the previous position, clamped into the range";
    // 400 is cut to the maximum of 275. The call returns the position before it, which is also
    // 275, so the next line checks the new one.
    EXPECT_EQ(SetScrollPos(hwnd, SB_VERT, 400, TRUE), 275);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 275);
    int low = 0, high = 0;
    GetScrollRange(hwnd, SB_VERT, &low, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 275);

    // The notification arrives without a pump, so it is sent and not queued. The high word carries
    // the thumb position.
    headless::Scroll(hwnd, SB_THUMBPOSITION, 100);
    ASSERT_EQ(Received(hwnd, WM_VSCROLL).size(), 1u);
    EXPECT_EQ(LOWORD(Received(hwnd, WM_VSCROLL)[0].wParam), SB_THUMBPOSITION);
    EXPECT_EQ(HIWORD(Received(hwnd, WM_VSCROLL)[0].wParam), 100);
    // The window procedure has to move the thumb itself with SetScrollPos.
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 275) << "the bar does not move by itself";
}

TEST_F(Windows, MouseInputGoesToTheCaptureWindowInItsCoordinates) {
    HWND a = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND b = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 300, 200);
    // Empties the queue before the record is cleared, so that messages left from creating the
    // windows do not mix with the mouse input.
    headless::Pump();
    recorder.messages.clear();
    headless::Click(b, 5, 6);
    headless::Pump();
    ASSERT_EQ(Received(b, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Received(b, WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(5, 6));
    EXPECT_EQ(Received(b, WM_LBUTTONDOWN)[0].wParam & MK_LBUTTON, MK_LBUTTON);

    SetCapture(a);
    recorder.messages.clear();
    // The event is still aimed at `b`; the capture has to redirect it.
    headless::Mouse(b, WM_MOUSEMOVE, 5, 6);
    headless::Pump();
    EXPECT_TRUE(Received(b, WM_MOUSEMOVE).empty());
    ASSERT_EQ(Received(a, WM_MOUSEMOVE).size(), 1u);
    // The point 5,6 in `b` is 200 + 4 + 5 = 209 and 150 + 24 + 6 = 180 on the screen. The client
    // area of `a` starts at 104,124, which leaves 105,56.
    EXPECT_EQ(Received(a, WM_MOUSEMOVE)[0].lParam, MAKELPARAM(105, 56));
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);

    headless::NonClientRightClick(a);
    headless::Pump();
    ASSERT_EQ(Received(a, WM_NCRBUTTONDOWN).size(), 1u);
    // For a non-client message wParam names the part that was hit, not the mouse keys.
    EXPECT_EQ(Received(a, WM_NCRBUTTONDOWN)[0].wParam, HTCAPTION);
    SetCursorPos(12, 34);
    POINT at;
    GetCursorPos(&at);
    EXPECT_EQ(at.x, 12);
    EXPECT_EQ(at.y, 34);
}

// A paint's device context draws inside the update region only; GetDC's draws
// on the whole client area.
TEST_F(Windows, APaintDrawsOnlyWhereTheWindowWasInvalid) {
    HWND hwnd = MakeWindow();
    // Lets the paint due from showing the window happen first, so that the update region later
    // holds just the one cell.
    headless::Pump();
    auto fill = [](HDC dc, RECT r, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    };
    HDC whole = GetDC(hwnd);
    // Larger than the client area of 392 by 272, so red covers all of it.
    fill(whole, {0, 0, 400, 300}, RGB(255, 0, 0));
    ReleaseDC(hwnd, whole);
    // Set after the red fill, so the handler takes part in the one paint under test.
    recorder.handle = [&](HWND h, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(h, &paint);
        // Fills far beyond the invalid cell on purpose; the inversion and the text that follow
        // test the clipping for those calls as well.
        fill(dc, {0, 0, 400, 300}, RGB(0, 0, 255));
        InvertRect(dc, &paint.rcPaint);
        const char text[] = "every cell of the row";
        TextOut(dc, 0, 10, text, int(sizeof text - 1));
        EndPaint(h, &paint);
        return true;
    };
    const RECT cell{40, 10, 48, 26};
    InvalidateRect(hwnd, &cell, FALSE);
    UpdateWindow(hwnd);
    // The exact colour is left open because the text may or may not cover this pixel; that it is
    // no longer red is enough.
    EXPECT_NE(headless::ReadPixel(hwnd, 44, 25), RGB(255, 0, 0)) << "inside";
    // One point just outside each edge and one far away. Right and bottom do not belong to a
    // rectangle, so x = 48 and y = 26 are already outside the cell.
    for (const POINT p : {POINT{39, 12}, POINT{48, 12}, POINT{44, 9}, POINT{44, 26}, POINT{200, 200}})
        EXPECT_EQ(headless::ReadPixel(hwnd, p.x, p.y), RGB(255, 0, 0)) << "outside at " << p.x << "," << p.y;
}

TEST_F(Windows, WhatAWindowPaintsCanBeReadBack) {
    HWND hwnd = MakeWindow();
    // Set after the window is created but before the pump, which delivers the first WM_PAINT.
    recorder.handle = [](HWND h, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(h, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        RECT r{10, 10, 20, 20};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(h, &paint);
        return true;
    };
    headless::Pump();
    EXPECT_EQ(headless::ReadPixel(hwnd, 15, 15), RGB(0, 0, 255));
    // The filled rectangle ends before 20,20, so this pixel must not be blue.
    EXPECT_NE(headless::ReadPixel(hwnd, 25, 25), RGB(0, 0, 255));
}

}  // namespace

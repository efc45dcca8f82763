// The message loop: posted order, synthesised paints and timers, quit, sending,
// keyboard input with its characters and modifiers, accelerators.
#include <algorithm>
#include <array>
#include <string>

#include "platform/resource.h"
#include "tests/unit/platform/window_fixture.h"

namespace {

// Drives the headless message queue and checks which messages reach a window and in what order.
// Tests start from a window with no paint outstanding, then post messages, advance the clock or
// inject keys, and take the results by pumping or by reading the queue directly. A recorder shared
// through the fixture logs what window procedures receive, and its handle hook lets a test answer
// a message itself (true) or pass it on (false). Because that log accumulates, tests clear it
// before the step they measure. Timers and keyboard tests build on the same fixture.
class MessageLoop : public LayerTest {
protected:
    // A visible window whose first paint has been handled.
    HWND PaintedWindow() {
        HWND hwnd = MakeWindow();
        // Pumping handles the paint raised by showing the window; otherwise it would turn up as an
        // extra WM_PAINT in tests that expect an empty queue. Clearing afterwards also drops the
        // creation messages, so later counts start at zero.
        headless::Pump();
        recorder.messages.clear();
        return hwnd;
    }
};

TEST_F(MessageLoop, PostedMessagesComeInOrderAndBeforeThePaint) {
    HWND hwnd = PaintedWindow();
    // Invalidated before anything is posted, yet the paint must come out last: WM_PAINT is made up
    // from the update region only when no posted message is waiting.
    InvalidateRect(hwnd, nullptr, FALSE);
    PostMessage(hwnd, WM_USER + 1, 1, 0);
    PostMessage(hwnd, WM_USER + 2, 2, 0);
    MSG msg;
    std::vector<UINT> order;
    // Exactly three messages are due, so the loop is bounded rather than running until the queue
    // is empty, which GetMessage would not report.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
        order.push_back(msg.message);
        DispatchMessage(&msg);  // DefWindowProc's paint empties the update region
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT}));
    // WM_PAINT is not a stored queue entry. It would come back here if dispatching it had left the
    // update region in place.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageLoop, PaintIsSynthesisedOnlyForAVisibleWindowWithAnUpdateRegion) {
    // Has no WS_VISIBLE, so it starts hidden. It is created first so that the pump and clear
    // inside PaintedWindow cover its creation messages as well.
    HWND hidden = MakeWindow(WS_OVERLAPPEDWINDOW);
    HWND shown = PaintedWindow();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing invalid";

    InvalidateRect(hidden, nullptr, TRUE);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "hidden windows do not paint";

    RECT part{10, 10, 20, 20};
    InvalidateRect(shown, &part, FALSE);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, shown);
    EXPECT_EQ(msg.message, WM_PAINT);
    // The paint was taken from the queue but never dispatched, so nothing has called BeginPaint.
    // The region has to be emptied by hand, or the next PeekMessage would return the same paint
    // again.
    ValidateRect(shown, nullptr);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "validated: no second paint";

    // The other window is validated by now, so the paint that follows can only belong to the one
    // just shown.
    ShowWindow(hidden, SW_SHOW);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hidden);
    EXPECT_EQ(msg.message, WM_PAINT);
}

TEST_F(MessageLoop, UpdateWindowPaintsAtOnceWithTheBoundingRectangle) {
    HWND hwnd = PaintedWindow();
    std::vector<PAINTSTRUCT> paints;
    recorder.handle = [&](HWND h, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT paint;
        BeginPaint(h, &paint);
        paints.push_back(paint);
        EndPaint(h, &paint);
        return true;
    };
    // The union is what counts. Clipped to the client area, the third rectangle starts at x 0 and
    // y 250, so the left edge is min(8, 80, 0) = 0 and the top is min(16, 48, 250) = 16, while
    // right and bottom are the client's own. This needs a client area taller than 250.
    RECT a{8, 16, 16, 32}, b{80, 48, 88, 64}, outside{-50, 250, 1000, 1000};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, TRUE);
    InvalidateRect(hwnd, &outside, FALSE);  // clipped to the client area
    RECT client;
    GetClientRect(hwnd, &client);

    UpdateWindow(hwnd);
    ASSERT_EQ(paints.size(), 1u) << "painted inside UpdateWindow";
    const RECT& painted = paints[0].rcPaint;
    EXPECT_EQ(painted.left, 0);
    EXPECT_EQ(painted.top, 16);
    EXPECT_EQ(painted.right, client.right);
    EXPECT_EQ(painted.bottom, client.bottom);
    // Only the second InvalidateRect passed TRUE. The request must survive the later call with
    // FALSE and lead to one erase for the whole region, not one per rectangle.
    EXPECT_EQ(Received(hwnd, WM_ERASEBKGND).size(), 1u) << "one rectangle asked for erasing";

    RECT left;
    EXPECT_FALSE(GetUpdateRect(hwnd, &left, FALSE)) << "BeginPaint empties the region";
    UpdateWindow(hwnd);
    EXPECT_EQ(paints.size(), 1u) << "nothing to paint";
}

TEST_F(MessageLoop, GetMessageReturnsZeroForTheQuitAfterPostedMessages) {
    HWND hwnd = PaintedWindow();
    PostMessage(hwnd, WM_USER, 0, 0);
    // The exit code 7 travels in the wParam of WM_QUIT. GetMessage returns zero for that message,
    // which is what ends an ordinary loop.
    PostQuitMessage(7);
    MSG msg;
    EXPECT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(headless::QuitPending()) << "taken";
}

TEST_F(MessageLoop, SendMessageCallsTheProcedureBeforeItReturns) {
    HWND hwnd = PaintedWindow();
    // The value written through result becomes SendMessage's return value: 21 * 2 = 42. Other
    // messages return false and are not answered here.
    recorder.handle = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
        if (message != WM_USER) return false;
        *result = LRESULT(wParam * 2);
        return true;
    };
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 21, 0), 42);
    EXPECT_EQ(Received(hwnd, WM_USER).size(), 1u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing was queued";
}

TEST_F(MessageLoop, MessagesForADestroyedWindowAreDropped) {
    HWND gone = PaintedWindow();
    // A second window shows that only the destroyed window's messages are dropped and the rest of
    // the queue survives.
    HWND stays = MakeWindow();
    headless::Pump();
    PostMessage(gone, WM_USER, 1, 0);
    PostMessage(stays, WM_USER, 2, 0);
    DestroyWindow(gone);
    // DestroyWindow sends messages of its own; clearing after it leaves only what the pump
    // delivers.
    recorder.messages.clear();
    headless::Pump();
    EXPECT_TRUE(Received(gone, WM_USER).empty());
    EXPECT_EQ(Received(stays, WM_USER).size(), 1u);
    // The handle is stale now: posting reports failure, and sending returns 0 without reaching a
    // procedure.
    EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(gone, WM_USER, 0, 0), 0);
}

// ---- Timers ----

class Timers : public MessageLoop {};

TEST_F(Timers, ATimerTicksOncePerPeriodOfTheClock) {
    HWND hwnd = PaintedWindow();
    ASSERT_EQ(SetTimer(hwnd, 1111, 1000, nullptr), 1111u);
    // Pumps first and then returns the total since the window was painted, so the expected values
    // are running totals: 0, 1, 1, 2, 2.
    auto ticks = [&] {
        headless::Pump();
        return Received(hwnd, WM_TIMER).size();
    };
    headless::AdvanceClock(500);
    EXPECT_EQ(ticks(), 0u);
    headless::AdvanceClock(500);
    EXPECT_EQ(ticks(), 1u);
    EXPECT_EQ(Received(hwnd, WM_TIMER)[0].wParam, 1111u);
    EXPECT_EQ(ticks(), 1u) << "not due again until the next period";
    // Five periods pass in one step, but the total rises only from 1 to 2, because missed ticks
    // are not made up.
    headless::AdvanceClock(5000);
    EXPECT_EQ(ticks(), 2u) << "a timer that fell behind fires once";
    EXPECT_TRUE(KillTimer(hwnd, 1111));
    headless::AdvanceClock(1000);
    EXPECT_EQ(ticks(), 2u);
    // The timer is already gone, so a second kill finds nothing and reports FALSE.
    EXPECT_FALSE(KillTimer(hwnd, 1111));
}

TEST_F(Timers, ATimerOfADestroyedWindowStops) {
    HWND hwnd = PaintedWindow();
    SetTimer(hwnd, 1, 100, nullptr);
    // There is no KillTimer call: destroying the window must remove its timer, which would
    // otherwise be due at exactly 100.
    DestroyWindow(hwnd);
    headless::AdvanceClock(100);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Timers, ATimerProcedureIsCalledByDispatch) {
    // Static because the timer procedure is a plain function pointer, so the lambda cannot capture
    // a local. It is reset on the next line since its value outlives one run of the test.
    static int calls;
    calls = 0;
    // With no window the requested id 0 is not used; the call picks an id itself and returns it,
    // so it must be nonzero.
    UINT id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT, DWORD) { ++calls; });
    EXPECT_NE(id, 0u);
    headless::AdvanceClock(10);
    headless::Pump();
    EXPECT_EQ(calls, 1);
}

// ---- Keyboard ----

class Keyboard : public MessageLoop {};

// One key press and what it must produce. The choice of down also decides whether the character is
// expected as WM_CHAR or WM_SYSCHAR.
struct KeyCase {
    const char* label;
    WORD key;
    unsigned modifiers;
    UINT down;       // WM_KEYDOWN or WM_SYSKEYDOWN
    UINT up;         // WM_KEYUP or WM_SYSKEYUP
    bool context;    // bit 29 (Alt held) of the key-down
    BYTE character;  // in bits 16-23, and in WM_CHAR / WM_SYSCHAR when not 0
};
constexpr unsigned CtrlAlt = headless::Control | headless::Alt;
// Alt without Ctrl gives the WM_SYS messages, and so does F10, though its context bit stays clear
// because Alt is not held. Ctrl with a letter gives the control code: 'C' is 67, and 67 & 31 = 3.
// A character of 0 means no character message at all.
constexpr KeyCase keyCases[] = {
    {"letter", 'A', 0, WM_KEYDOWN, WM_KEYUP, false, 'a'},
    {"shifted letter", 'A', headless::Shift, WM_KEYDOWN, WM_KEYUP, false, 'A'},
    {"control letter", 'C', headless::Control, WM_KEYDOWN, WM_KEYUP, false, 3},
    {"shifted digit", '1', headless::Shift, WM_KEYDOWN, WM_KEYUP, false, '!'},
    {"return", VK_RETURN, 0, WM_KEYDOWN, WM_KEYUP, false, 13},
    {"backspace", VK_BACK, 0, WM_KEYDOWN, WM_KEYUP, false, 8},
    {"escape", VK_ESCAPE, 0, WM_KEYDOWN, WM_KEYUP, false, 27},
    {"cursor key", VK_LEFT, 0, WM_KEYDOWN, WM_KEYUP, false, 0},
    {"keypad digit", VK_NUMPAD0 + 5, 0, WM_KEYDOWN, WM_KEYUP, false, '5'},
    {"keypad plus", VK_ADD, 0, WM_KEYDOWN, WM_KEYUP, false, '+'},
    {"alt letter", 'X', headless::Alt, WM_SYSKEYDOWN, WM_SYSKEYUP, true, 'x'},
    {"alt alone: held from its own press, released by its own release", VK_MENU, 0, WM_SYSKEYDOWN, WM_SYSKEYUP, true, 0},
    {"shift alone", VK_SHIFT, 0, WM_KEYDOWN, WM_KEYUP, false, 0},
    {"ctrl+alt letter: an ordinary key that types nothing", 'C', CtrlAlt, WM_KEYDOWN, WM_KEYUP, true, 0},
    {"F10", VK_F10, 0, WM_SYSKEYDOWN, WM_SYSKEYUP, false, 0},
    {"F1", VK_F1, 0, WM_KEYDOWN, WM_KEYUP, false, 0},
};

TEST_F(Keyboard, AKeyArrivesWithTheCharacterItProduces) {
    HWND hwnd = PaintedWindow();
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.label);
        recorder.messages.clear();
        headless::PressKey(c.key, c.modifiers);
        headless::Pump();
        const auto downs = Received(hwnd, c.down);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].wParam, c.key);
        // This layer carries the character in bits 16-23 of lParam: for 'a' (0x61) those bits
        // contribute 0x00610000. The cast makes the shift work on an unsigned value.
        EXPECT_EQ((uintptr_t(downs[0].lParam) >> 16) & 0xFF, c.character);
        EXPECT_EQ(bool(uintptr_t(downs[0].lParam) & (1u << 29)), c.context);
        EXPECT_EQ(Received(hwnd, c.up).size(), 1u);
        const UINT charMessage = c.down == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        const auto chars = Received(hwnd, charMessage);
        // Asserted, not just expected, because chars[0] is read below.
        ASSERT_EQ(chars.size(), c.character ? 1u : 0u);
        if (c.character) {
            EXPECT_EQ(chars[0].wParam, c.character);
            const auto order = MessagesOf(hwnd);
            const UINT up = c.down == WM_KEYDOWN ? WM_KEYUP : WM_SYSKEYUP;
            // Compares the positions of the first occurrences. The log was cleared for this case,
            // so both belong to the same press.
            EXPECT_LT(std::find(order.begin(), order.end(), charMessage) - order.begin(),
                      std::find(order.begin(), order.end(), up) - order.begin())
                << "the character comes before the key's release";
        }
    }
}

TEST_F(Keyboard, GetKeyStateReportsTheModifiersOfTheKeyBeingHandled) {
    PaintedWindow();
    std::vector<std::array<bool, 3>> seen;
    // The state is sampled inside the handler, while each key is being handled. All four keys are
    // queued before the pump, so a state kept from the time of injection would show the last key's
    // modifiers for every one.
    recorder.handle = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
            seen.push_back({GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0});
        return false;
    };
    headless::PressKey('A', headless::Shift);
    headless::PressKey('B', headless::Control | headless::Alt);
    // No modifiers here, straight after Ctrl+Alt: the state of the previous key must not carry
    // over.
    headless::PressKey('C');
    headless::PressKey(VK_MENU);  // its own press holds it
    headless::Pump();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(seen[1], (std::array<bool, 3>{false, true, true}));
    EXPECT_EQ(seen[2], (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(seen[3], (std::array<bool, 3>{false, false, true}));
}

TEST_F(Keyboard, KeysGoToTheFocusWindowAndNotToADisabledOne) {
    HWND first = PaintedWindow();
    HWND second = MakeWindow();
    headless::Pump();
    // Set explicitly, so the result does not depend on which window had the focus after the second
    // was created.
    SetFocus(first);
    recorder.messages.clear();
    headless::PressKey('A');
    headless::Pump();
    EXPECT_EQ(Received(first, WM_KEYDOWN).size(), 1u);
    EXPECT_TRUE(Received(second, WM_KEYDOWN).empty());

    DestroyWindow(second);
    // Confirms that the remaining window is active again, so that the lost focus below is the
    // effect of disabling it.
    ASSERT_EQ(GetActiveWindow(), first);
    EnableWindow(first, FALSE);
    EXPECT_EQ(GetFocus(), nullptr) << "a disabled window loses the focus";
    recorder.messages.clear();
    headless::PressKey('A');
    headless::Pump();
    EXPECT_TRUE(Received(first, WM_KEYDOWN).empty());
}

// A key goes to the window that has the focus when it is taken from the queue:
// the release of a key whose press moved the focus reaches the new focus window.
TEST_F(Keyboard, AKeysReleaseGoesWhereTheFocusIsThen) {
    HWND first = PaintedWindow();
    HWND second = MakeWindow();
    headless::Pump();
    SetFocus(first);
    // The press and release are both queued before the pump. Moving the focus while the press is
    // handled therefore changes the target of a release that is already waiting.
    recorder.handle = [second](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_KEYDOWN) SetFocus(second);
        return false;
    };
    recorder.messages.clear();
    headless::PressKey(VK_RETURN);
    headless::Pump();
    EXPECT_EQ(Received(first, WM_KEYDOWN).size(), 1u);
    EXPECT_TRUE(Received(first, WM_KEYUP).empty());
    EXPECT_EQ(Received(second, WM_KEYUP).size(), 1u);
}

TEST_F(Keyboard, TypeTextTypesEachByte) {
    HWND hwnd = PaintedWindow();
    // Mixes capitals, punctuation, Return (13) and control code 3, so bytes that need Shift or
    // Ctrl on a keyboard must also arrive unchanged.
    headless::TypeText("Hi, you!\r\x03");
    headless::Pump();
    std::string typed;
    for (const Recorded& r : Received(hwnd, WM_CHAR)) typed += char(r.wParam);
    EXPECT_EQ(typed, "Hi, you!\r\x03");
}

// What an input method commits arrives as the characters typed, where keys go,
// with no key message of its own; a disabled window gets none of it.
TEST_F(Keyboard, CommittedTextArrivesAsCharactersAtTheFocusWindow) {
    HWND first = PaintedWindow();
    HWND second = MakeWindow();
    headless::Pump();
    SetFocus(second);
    recorder.messages.clear();
    headless::CommitText("^a\xEA");
    headless::PressKey('B');
    headless::Pump();
    std::string typed;
    for (const Recorded& r : Received(second, WM_CHAR)) typed += char(r.wParam);
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // \xEA escape. The letter is lower case since B was pressed without Shift.
    EXPECT_EQ(typed, "^a\xEA" "b") << "in order, and before a key pressed after them";
    // The single key-down is B's own; the three committed bytes added none.
    EXPECT_EQ(Received(second, WM_KEYDOWN).size(), 1u);
    EXPECT_TRUE(Received(first, WM_CHAR).empty());

    EnableWindow(second, FALSE);
    recorder.messages.clear();
    headless::CommitText("c");
    headless::Pump();
    EXPECT_TRUE(Received(second, WM_CHAR).empty());
}

TEST_F(Keyboard, F10AndAltLetterOpenTheMenuBar) {
    HMENU menu = CreateMenu();
    // The ampersand makes F the mnemonic that Alt+F is matched against.
    AppendMenu(menu, MF_STRING, 1, "&File");
    HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, menu);
    headless::Pump();
    headless::PressKey(VK_F10);
    headless::PressKey('F', headless::Alt);
    headless::PressKey('Q', headless::Alt);  // no menu has that letter
    headless::Pump();
    const auto& opens = headless::MenuBarOpens();
    // Three presses but two opens, since Alt+Q matches no item. F10 opens the bar without a
    // letter, recorded as mnemonic 0.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].hwnd, hwnd);
    EXPECT_EQ(opens[0].mnemonic, 0);
    EXPECT_EQ(opens[1].mnemonic, 'F');
}

// ---- Accelerators ----

constexpr AccelEntry testKeys[] = {
    {FVIRTKEY | FALT, 'X', 108},
    {FVIRTKEY | FALT, 'C', 202},
    {FVIRTKEY | FCONTROL | FSHIFT, VK_F1, 300},
};
// The name is in capitals while the test loads it in lower case, so the lookup must ignore case.
constexpr AccelTemplate testAccelerators[] = {{"QUICKKEYS", testKeys}};
const ResourceSet acceleratorResources{{}, testAccelerators, {}, {}, {}};

struct AccelCase {
    const char* label;
    WORD key;
    unsigned modifiers;
    int command;  // 0: no command
};
// Modifiers have to match exactly: one too many (Ctrl+Alt+X) fails just as one too few (Ctrl+F1
// without Shift) does.
constexpr AccelCase accelCases[] = {
    {"Alt+X", 'X', headless::Alt, 108},
    {"X alone", 'X', 0, 0},
    {"Ctrl+Alt+X: modifiers must match", 'X', headless::Alt | headless::Control, 0},
    {"Alt+C", 'C', headless::Alt, 202},
    {"Ctrl+Shift+F1", VK_F1, headless::Control | headless::Shift, 300},
    {"Ctrl+F1", VK_F1, headless::Control, 0},
};

TEST_F(Keyboard, AcceleratorsBecomeCommandsInTheLoop) {
    HINSTANCE instance = CreateModuleInstance(&acceleratorResources);
    HACCEL table = LoadAccelerators(instance, "quickkeys");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadAccelerators(instance, "missing"), nullptr);
    HMENU menu = CreateMenu();
    // X is also this menu's mnemonic, so Alt+X could open the menu or run command 108. The
    // accelerator must win.
    AppendMenu(menu, MF_STRING, 1, "E&xit");
    HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, menu);
    headless::Pump();
    for (const AccelCase& c : accelCases) {
        SCOPED_TRACE(c.label);
        recorder.messages.clear();
        // The list of opens is not cleared between cases, so each case compares with the size
        // before its own key.
        const size_t opensBefore = headless::MenuBarOpens().size();
        headless::PressKey(c.key, c.modifiers);
        // Given a window and a table, the pump tries the accelerators before dispatching, so a
        // matched key arrives as WM_COMMAND and never as a key-down.
        headless::Pump(hwnd, table);
        const auto commands = Received(hwnd, WM_COMMAND);
        if (c.command) {
            ASSERT_EQ(commands.size(), 1u);
            // The low word of wParam is the command and the high word is 1 for an accelerator:
            // Alt+X gives 0x0001006C, which is 108 with 1 above it.
            EXPECT_EQ(LOWORD(commands[0].wParam), c.command);
            EXPECT_EQ(HIWORD(commands[0].wParam), 1) << "from an accelerator";
            EXPECT_TRUE(Received(hwnd, WM_KEYDOWN).empty() && Received(hwnd, WM_SYSKEYDOWN).empty());
            EXPECT_EQ(headless::MenuBarOpens().size(), opensBefore) << "no menu opened by mnemonic";
        } else {
            EXPECT_TRUE(commands.empty());
        }
    }
}

}  // namespace

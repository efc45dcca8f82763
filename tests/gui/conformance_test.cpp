// The desktop backend means what the headless backend means. A table of real X
// input, sent with xdotool to the program's windows on a desktop of its own;
// for each row, the messages that reached the program's window and dialog
// procedures, with the list selections and chooser answers the program read
// (the layer's message trace, which ORVANDALE_MESSAGE_TRACE switches on), are
// those the headless backend delivers in a run of the same program for the same
// input. Where a menu or a chooser of the desktop takes keys, the row says what
// reaches the program of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_choosers.h"
#include "platform/headless_print.h"
#include "platform/user.h"
#include "print/print.h"
#include "resources/ids.h"
#include "shell/app.h"
#include "shell/mainwindow.h"
#include "tests/gui/desktop.h"
#include "tests/gui/fixture.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"

namespace {

using namespace gui;

constexpr uint32_t Yellow = 0xFFFF00;  // the blank cells: the client area in a screenshot
const std::string ConformanceSettings = "bgcolor=255,255,0\n[hosts]\nhost1=a.invalid\nhost2=b.invalid\nhost3=c.invalid\n";
constexpr int RowTimeout = 8000;  // ms for the desktop's trace to reach the headless run's length
constexpr int QuietTime = 300;    // ms without a new line: the row is over

// ---- Keys as xdotool names them ----

struct KeyName {
    const char* name;
    WORD key;
    unsigned modifier;  // what a modifier key holds
};
constexpr KeyName keyNames[] = {
    {"alt", VK_MENU, headless::Alt},  {"ctrl", VK_CONTROL, headless::Control}, {"shift", VK_SHIFT, headless::Shift},
    {"Return", VK_RETURN, 0},         {"Escape", VK_ESCAPE, 0},                {"Tab", VK_TAB, 0},
    {"Up", VK_UP, 0},                 {"Down", VK_DOWN, 0},                    {"Left", VK_LEFT, 0},
    {"Right", VK_RIGHT, 0},           {"KP_Add", VK_ADD, 0},                   {"KP_Subtract", VK_SUBTRACT, 0},
    {"KP_Multiply", VK_MULTIPLY, 0},  {"KP_Divide", VK_DIVIDE, 0},             {"KP_Enter", VK_RETURN, 0},
    {"KP_Home", VK_HOME, 0},          {"F1", VK_F1, 0},                        {"F5", VK_F1 + 4, 0},
    {"F10", VK_F10, 0},               {"F12", VK_F12, 0},
};

KeyName KeyNamed(const std::string& name) {
    for (const KeyName& k : keyNames)
        if (name == k.name) return k;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return {"", WORD(std::toupper(static_cast<unsigned char>(name[0]))), 0};
    ADD_FAILURE() << "no virtual key for " << name;
    return {"", 0, 0};
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// A combination as xdotool presses it: the modifiers in order, the key, the
// modifiers released in order, the key released. Each event carries the
// modifiers held before it, as the desktop reports them.
void HeadlessChord(const std::string& chord) {
    std::vector<KeyName> keys;
    for (const std::string& name : Split(chord, '+')) keys.push_back(KeyNamed(name));
    unsigned held = 0;
    for (const KeyName& k : keys) {
        headless::KeyDown(k.key, held);
        held |= k.modifier;
    }
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        headless::KeyUp(keys[i].key, held);
        held &= ~keys[i].modifier;
    }
    headless::KeyUp(keys.back().key, held);
}

void HeadlessKeys(const std::string& chords) {
    for (const std::string& chord : Split(chords, ' ')) HeadlessChord(chord);
}

// ---- The desktop's side of a row ----

struct DesktopRun {
    std::string terminal;  // the terminal window
    Rect client;           // its client area on the screen
};
using DesktopStep = std::function<bool(DesktopRun&)>;

DesktopStep Keys(const std::string& chords) {
    return [chords](DesktopRun&) {
        std::vector<std::string> arguments{"key", "--delay", "40"};
        for (const std::string& chord : Split(chords, ' ')) arguments.push_back(chord);
        return Xdotool(arguments);
    };
}

// The X server's keyboard layout (setxkbmap's arguments).
DesktopStep SetLayout(std::vector<std::string> arguments) {
    return [arguments](DesktopRun&) {
        std::vector<std::string> argv{"setxkbmap"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunTool(argv).exitCode == 0;
    };
}

DesktopStep Type(const std::string& text) {
    return [text](DesktopRun&) { return Xdotool({"type", "--delay", "40", text}); };
}

std::string ActiveTitle() {
    const std::string active = RunTool({"xdotool", "getactivewindow"}).out;
    return active.empty() ? "" : RunTool({"xdotool", "getwindowname", active.substr(0, active.size() - 1)}).out;
}

// Waits until the window with this title has the desktop's focus.
DesktopStep WhenActive(const std::string& title) {
    return [title](DesktopRun&) { return WaitFor([&] { return ActiveTitle() == title + "\n"; }, StepTimeout, 100); };
}

DesktopStep WhenShown(const std::string& title) {
    return [title](DesktopRun&) { return !WaitForWindow(title, StepTimeout).empty(); };
}

DesktopStep WhenMenuOpen() {
    return [](DesktopRun&) { return WaitFor([] { return !PopupMenus().empty(); }, StepTimeout, 50); };
}

// GTK's choosers take keys, and filter what was typed, once they are idle after opening.
DesktopStep Settle() {
    return [](DesktopRun&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    };
}

// The window manager activates it, as a click on its title bar would.
DesktopStep ActivateTitled(const std::string& title) {
    return [title](DesktopRun&) {
        const std::string window = WaitForWindow(title, StepTimeout);
        return !window.empty() && Activate(window);
    };
}

// A button clicked at a point of the terminal's client area.
DesktopStep Click(int x, int y, int button) {
    return [=](DesktopRun& run) {
        return Xdotool({"mousemove", std::to_string(run.client.x + x), std::to_string(run.client.y + y), "click",
                        std::to_string(button)});
    };
}

DesktopStep Wheel(int notches) {
    return [=](DesktopRun& run) {
        return Xdotool({"mousemove", std::to_string(run.client.x + 300), std::to_string(run.client.y + 200), "click",
                        "--repeat", std::to_string(notches), "--delay", "50", "4"});
    };
}

DesktopStep DoubleClickTitle() {
    return [](DesktopRun& run) {
        const auto rect = WindowRect(run.terminal);
        const auto frameTop = FrameTop(run.terminal);
        return rect && frameTop &&
               Xdotool({"mousemove", std::to_string(rect->x + rect->width / 2), std::to_string(rect->y - *frameTop / 2),
                        "click", "--repeat", "2", "--delay", "80", "1"});
    };
}

// The right button on the menu bar, at its right end (the Printing window lies
// over the middle of the terminal window's top edge).
DesktopStep RightClickMenuBar() {
    return [](DesktopRun& run) {
        const auto rect = WindowRect(run.terminal);
        return rect && Xdotool({"mousemove", std::to_string(rect->x + rect->width - 30), std::to_string(rect->y + 5),
                                "click", "3"});
    };
}

// The first entry of the active dialog's list: the top of its white area.
DesktopStep ClickFirstListEntry() {
    return [](DesktopRun&) {
        const std::string active = RunTool({"xdotool", "getactivewindow"}).out;
        const auto rect = WindowRect(active.substr(0, active.size() - 1));
        const auto shot = Screenshot();
        if (!rect || !shot) return false;
        const Region list = ColourRegion(*shot, *rect, 0xFFFFFF);
        return list.count > 0 &&
               Xdotool({"mousemove", std::to_string(list.box.x + 20), std::to_string(list.box.y + 6), "click", "1"});
    };
}

// ---- The rows ----

using HeadlessStep = std::function<void()>;

struct Row {
    const char* label;
    std::vector<DesktopStep> desktop;  // what the user does on the desktop
    std::vector<HeadlessStep> headless;  // the same input for the headless backend, one step at a time
    bool anotherInstanceFollows = false;  // a new instance takes the focus afterwards: only the row's own lines count
    // The row ends with a key that closes a window: its release reaches the window
    // that has the focus after it, unless the X server handed it to the closing
    // window first (a race with the window manager that the program cannot see).
    bool closingKeyRelease = false;
};

// The release of the key that closed a window, as the last line of a row.
bool IsKeyRelease(const std::string& line) { return line.find(" WM_KEYUP ") != std::string::npos; }

Row Typed(const char* label, const std::string& chords) {
    return {label, {Keys(chords)}, {[chords] { HeadlessKeys(chords); }}};
}

HWND Terminal() { return app.mainWindow; }

BOOL ChooseLiberationMono(CHOOSEFONT* record) {
    std::snprintf(record->lpLogFont->lfFaceName, sizeof record->lpLogFont->lfFaceName, "Liberation Mono");
    record->lpLogFont->lfHeight = -13;  // the chooser shows the size it was given: 16 a cell, 12.8 a character
    record->lpLogFont->lfWeight = FW_NORMAL;
    return TRUE;
}

std::vector<Row> Rows() {
    using headless::Alt;
    return {
        // The terminal window, live
        Typed("Alt alone is a system key", "alt"),
        Typed("Alt+C: the accelerator becomes the command before the window sees the key", "alt+c"),
        Typed("Alt with a letter of no menu and no accelerator", "alt+q"),
        {"Alt with a menu's letter opens that menu; it takes the keys until Escape closes it",
         {Keys("alt+e"), WhenMenuOpen(), Keys("Escape")},
         {[] {
             headless::KeyDown(VK_MENU);
             headless::KeyDown('E', Alt);
             headless::KeyUp(VK_ESCAPE);
         }}},
        {"F10 opens the menu bar",
         {Keys("F10"), WhenMenuOpen(), Keys("Escape")},
         {[] {
             headless::KeyDown(VK_F10);
             headless::KeyUp(VK_ESCAPE);
         }}},
        Typed("Shift, Ctrl and Ctrl+Alt with a letter", "shift+a ctrl+a ctrl+alt+c"),
        Typed("the arrows", "Up Down Left Right"),
        Typed("the keypad", "KP_Add KP_Subtract KP_Multiply KP_Divide KP_Enter KP_Home"),
        Typed("function keys", "F1 F5 F12"),
        {"US International: a dead key alone is nothing, then Space is Space typing the accent, e is E typing e acute; "
         "q, which it does not compose with, is Q typing nothing, with the accent and q between its press and release",
         {SetLayout({"-layout", "us", "-variant", "intl"}), Keys("dead_acute space dead_acute e dead_acute q"),
          SetLayout({"-layout", "us"})},
         {[] {
             headless::PressKeyProducing(VK_SPACE, 0, '\'');
             headless::PressKeyProducing('E', 0, 0xE9);
             headless::KeyDownProducing('Q', 0, 0);
             headless::CommitText("\xB4q");
             headless::KeyUp('Q');
         }}},
        {"the wheel scrolls back; Alt and Alt+V leave the view where it is",
         {Wheel(1), Keys("alt alt+v")},
         {[] {
             for (int line = 0; line < 3; ++line) headless::Scroll(Terminal(), SB_LINEUP);
             HeadlessKeys("alt alt+v");
         }}},
        Typed("a key brings the view back", "a"),
        {"a click in the window", {Click(100, 100, 1)}, {[] { headless::Click(Terminal(), 100, 100); }}},
        {"the window manager maximises the window (a double click on its title bar)", {DoubleClickTitle()},
         {[] { headless::Maximize(Terminal(), true); }}},
        {"and restores it", {DoubleClickTitle()}, {[] { headless::Maximize(Terminal(), false); }}},

        // The right-button menu: it takes the button's release and the keys it is given
        {"the right button opens the menu; Escape closes it and its release reaches the window",
         {Click(200, 200, 3), WhenMenuOpen(), Keys("Escape")},
         {[] {
              headless::SetPopupMenuHandler([](HMENU, POINT) { return UINT(0); });
              headless::Mouse(Terminal(), WM_RBUTTONDOWN, 200, 200);
          },
          [] { headless::KeyUp(VK_ESCAPE); }}},
        {"Copy chosen in the right-button menu with the keys",
         {Click(200, 200, 3), WhenMenuOpen(), Keys("Down Down Return")},
         {[] {
              headless::SetPopupMenuHandler([](HMENU, POINT) { return UINT(CmdCopy); });
              headless::Mouse(Terminal(), WM_RBUTTONDOWN, 200, 200);
          },
          [] { headless::KeyUp(VK_RETURN); }}},

        // A modal dialog
        {"Alt+S opens the Setup dialog: the terminal window is disabled and gives up the activation",
         {Keys("alt+s"), WhenActive("Setup")},
         {[] { HeadlessKeys("alt+s"); }}},
        Typed("in the Setup dialog a letter, Alt+C and F10 reach only its controls", "a alt+c F10"),
        {"a click on the disabled terminal window changes nothing",
         {Click(100, 100, 1)},
         {[] { headless::Click(Terminal(), 100, 100); }}},
        {"Select Font...: the font chooser's answer is ChooseFont's result",
         {Keys("Tab Tab Tab Return"), WhenActive("Font"), Type("Liberation Mono"), Settle(), Keys("Down Return"),
          WhenActive("Setup")},
         {[] {
             headless::SetChooseFontHandler(ChooseLiberationMono);
             HeadlessKeys("Tab Tab Tab Return");
         }}},
        {"Text Color...: Escape in the colour chooser is a cancel",
         {Keys("Tab Return"), WhenActive("Color"), Settle(), Keys("Escape"), WhenActive("Setup")},
         {[] {
             headless::SetChooseColorHandler([](CHOOSECOLOR*) { return FALSE; });
             HeadlessKeys("Tab Return");
         }}},
        {"Background...: Select in the colour chooser (Alt+S there) takes the colour it was given",
         {Keys("Tab Return"), WhenActive("Color"), Settle(), Keys("alt+s"), WhenActive("Setup")},
         {[] {
             headless::SetChooseColorHandler([](CHOOSECOLOR*) { return TRUE; });
             HeadlessKeys("Tab Return");
         }}},
        {"Cancel closes the Setup dialog; the terminal window is enabled and active again",
         {Keys("shift+Tab shift+Tab shift+Tab shift+Tab Return"), WhenActive("127.0.0.1")},
         {[] { HeadlessKeys("shift+Tab shift+Tab shift+Tab shift+Tab Return"); }},
         false, true},

        // The Print dialog, then a message box: each the active window while it is open
        {"Alt+P: the Print dialog; Escape there is a cancel, and \"Print Error\" says so until Return",
         {Keys("alt+p"), WhenActive("Print"), Settle(), Keys("Escape"), WhenActive("orvand"), Keys("Return"),
          WhenActive("127.0.0.1")},
         {[] {
              headless::SetPrintDlgHandler([](const PRINTDLG&, headless::PrintChoice&) { return FALSE; });
              HeadlessKeys("alt+p");
          },
          [] { headless::KeyUp(VK_RETURN); }},
         false, true},

        // A modeless dialog
        {"Alt+T shows the Printing window; the terminal window keeps the activation and the keyboard",
         {Keys("alt+t"), WhenShown("Printing")},
         {[] { HeadlessKeys("alt+t"); }}},
        Typed("typed keys reach the terminal", "b"),
        {"the window manager activates the Printing window",
         {ActivateTitled("Printing")},
         {[] { headless::Activate(printCapture.captureDialog); }}},
        Typed("its keys go to its button, and Alt+C is still the Copy accelerator", "c alt+c"),
        {"a click in the terminal window activates it", {Click(100, 100, 1)},
         {[] { headless::Click(Terminal(), 100, 100); }}},

        // The host list: a list box
        {"the right button on the menu bar opens the host list, with nothing selected",
         {RightClickMenuBar(), WhenActive("Connect")},
         {[] { headless::NonClientRightClick(Terminal()); }}},
        Typed("keys move the selection", "Down Down"),
        {"a click selects the entry under the pointer",
         {ClickFirstListEntry()},
         {[] { headless::SelectItem(GetActiveWindow(), IdHostList, 0); }}},
        {"Tab to Cancel and Return close the host list", {Keys("Tab Return"), WhenActive("127.0.0.1")},
         {[] { HeadlessKeys("Tab Return"); }},
         false, true},
        {"opened again, OK at once reads no selection",
         {RightClickMenuBar(), WhenActive("Connect"), Keys("Return")},
         {[] { headless::NonClientRightClick(Terminal()); }, [] { HeadlessKeys("Return"); }},
         true, true},
    };
}

// ---- The two runs ----

// Each row's trace lines in a headless run of the program against `port`.
std::vector<std::vector<std::string>> HeadlessTraces(const std::vector<Row>& rows, const std::string& port) {
    std::vector<std::vector<std::string>> traces;
    ProgramDriver driver;
    for (int tick = 0; tick < 4; ++tick) driver.Then([] { headless::AdvanceClock(1000); });  // the splash's ticks
    driver.When([] { return !mainWindowState.splashWindow; }, [] { headless::StartMessageTrace(); });
    for (const Row& row : rows) {
        for (const HeadlessStep& step : row.headless) {
            driver.Then(step);
            driver.Then([] {});  // what the step posted is handled before the next tick
        }
        driver.Then([&traces] { traces.push_back(headless::TakeMessageTrace()); });
    }
    driver.Then([] { PostMessage(Terminal(), WM_COMMAND, CmdExit, 0); });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", port}), 0);
    EXPECT_TRUE(driver.Finished());
    return traces;
}

// The lines of the desktop program's trace file from `offset` on.
std::vector<std::string> TraceLines(const std::string& path, std::streamoff* offset) {
    std::ifstream in(path);
    in.seekg(*offset);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (in.eof()) break;  // a line still being written
        lines.push_back(line);
        *offset = in.tellg();
    }
    return lines;
}

// Adds the lines that come to `lines` until none has come for a while.
void ReadUntilQuiet(const std::string& path, std::streamoff* offset, std::vector<std::string>* lines) {
    auto more = [&] {
        const std::vector<std::string> next = TraceLines(path, offset);
        lines->insert(lines->end(), next.begin(), next.end());
        return !next.empty();
    };
    while (WaitFor(more, QuietTime, 50)) {
    }
}

// The row's lines on the desktop: as many as the headless run gave, and what
// comes after them until the trace is quiet.
std::vector<std::string> DesktopTrace(const std::string& path, std::streamoff* offset, size_t expected) {
    std::vector<std::string> lines;
    WaitFor(
        [&] {
            const std::vector<std::string> next = TraceLines(path, offset);
            lines.insert(lines.end(), next.begin(), next.end());
            return lines.size() >= expected;
        },
        RowTimeout, 50);
    ReadUntilQuiet(path, offset, &lines);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n    " + line;
    return text;
}

TEST_F(Gui, TheDesktopDeliversTheMessagesTheHeadlessBackendDelivers) {
    WriteSettings(ConformanceSettings);
    const std::vector<Row> rows = Rows();
    std::vector<std::vector<std::string>> expected;
    {
        LoopbackServer headlessHost;
        headlessHost.Run([](ServerSession& s) { s.ReadUntilClosed(60000); });
        expected = HeadlessTraces(rows, headlessHost.portText());
    }
    ASSERT_EQ(expected.size(), rows.size());

    auto [host, log] = NewHost([](ServerSession& s, HostLog&) { s.ReadUntilClosed(120000); });
    const std::string trace = home + "/trace.txt";
    StartProgram({"127.0.0.1", host.portText()}, {"ORVANDALE_MESSAGE_TRACE=" + trace});
    DesktopRun run;
    run.terminal = WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(run.terminal.empty());
    ASSERT_TRUE(Activate(run.terminal));
    // The splash has gone at the fourth tick of the terminal's timer.
    std::streamoff offset = 0;
    std::vector<std::string> before;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& line : TraceLines(trace, &offset)) before.push_back(line);
            return std::find(before.begin(), before.end(), "dialog:SPLASH WM_DESTROY") != before.end();
        },
        StartTimeout, 100))
        << "the splash never went:" << Joined(before);
    ReadUntilQuiet(trace, &offset, &before);
    std::optional<Rect> client;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto rect = WindowRect(run.terminal);
            const auto shot = Screenshot();
            if (!rect || !shot) return false;
            client = ColourRegion(*shot, *rect, Yellow).box;
            return client->width >= 80 * CellWidth;
        },
        StepTimeout, 200));
    run.client = *client;

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.label);
        for (size_t s = 0; s < row.desktop.size(); ++s) {
            if (row.desktop[s](run)) continue;
            std::vector<std::string> seen;
            ReadUntilQuiet(trace, &offset, &seen);
            FAIL() << "step " << s + 1 << " of \"" << row.label << "\" failed; the trace meanwhile:" << Joined(seen);
        }
        std::vector<std::string> seen = DesktopTrace(trace, &offset, expected[i].size());
        if (row.anotherInstanceFollows && seen.size() > expected[i].size()) seen.resize(expected[i].size());
        std::vector<std::string> wanted = expected[i];
        if (row.closingKeyRelease && !wanted.empty() && IsKeyRelease(wanted.back()) &&
            (seen.empty() || !IsKeyRelease(seen.back())))
            wanted.pop_back();
        // Without that release, the new instance's taking the focus may come in its place.
        if (row.anotherInstanceFollows && seen.size() > wanted.size()) seen.resize(wanted.size());
        EXPECT_EQ(Joined(seen), Joined(wanted)) << "row \"" << row.label << "\": the desktop (first) and the headless backend";
    }
}

}  // namespace

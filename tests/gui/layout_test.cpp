// Keyboard layouts with dead keys, on the test's own X server (setxkbmap): for
// each row, real key events (xdotool by keysym; it holds Shift, and AltGr as
// ISO_Level3_Shift, where the layout puts the keysym) and the exact bytes the
// host receives. F12 ends every row: its sequence parts the host's bytes, and
// a dead key left waiting before it must not swallow it. The table runs with
// the input method GTK picks by itself, with GTK's own compose table named, with
// Xlib's input method and no XIM server, and with a daemon's method named that
// is not there: none of them needs a daemon.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/gui/desktop.h"
#include "tests/gui/fixture.h"

namespace {

using namespace gui;

const std::string F12 = "\x1b[23~";
constexpr uint32_t Yellow = 0xFFFF00;  // the blank cells: the client area in a screenshot

struct LayoutRow {
    const char* label;
    std::vector<std::string> keys;  // xdotool key arguments
    std::string bytes;              // what the host receives for them
    std::optional<std::string> xlibBytes = std::nullopt;  // where Xlib's method gives other bytes: those
};

struct Layout {
    const char* name;
    std::vector<std::string> setxkbmap;  // its arguments
    std::vector<LayoutRow> rows;
};

// Rows every layout shares: the program's keys after a dead key keep their path
// and the dead key is dropped; the keypad types its digits with Num Lock on.
std::vector<LayoutRow> ProgramKeysAfter(const std::string& deadKey) {
    return {
        {"a dead key alone sends nothing", {deadKey}, ""},
        {"a dead key, then Return", {deadKey, "Return"}, "\r"},
        {"a dead key, then BackSpace, Escape and Tab", {deadKey, "BackSpace", deadKey, "Escape", deadKey, "Tab"},
         "\b\x1b\t"},
        {"a dead key, then Up and F1", {deadKey, "Up", deadKey, "F1"}, "\x1b[A\x1bOP"},
        {"a dead key, then Ctrl+C; the next dead key starts afresh", {deadKey, "ctrl+c", "dead_circumflex", "space"},
         "\x03^"},
        {"the keypad with Num Lock", {"KP_1", "KP_Add", "KP_Decimal"}, "1+."},
    };
}

std::vector<Layout> Layouts() {
    std::vector<Layout> layouts = {
        {"us intl",
         {"-layout", "us", "-variant", "intl"},
         {
             {"each dead key then Space gives its accent",
              {"dead_acute", "space", "dead_diaeresis", "space", "dead_grave", "space", "dead_tilde", "space",
               "dead_circumflex", "space"},
              "'\"`~^"},
             // GTK's table: the spacing accent, which above 128 is not sent
             {"dead acute twice is an acute accent, above 128", {"dead_acute", "dead_acute"}, ""},
             {"dead diaeresis twice is a diaeresis, above 128", {"dead_diaeresis", "dead_diaeresis"}, ""},
             {"dead grave, tilde and circumflex twice", {"dead_grave", "dead_grave", "dead_tilde", "dead_tilde",
                                                        "dead_circumflex", "dead_circumflex"},
              "`~^"},
             {"dead acute, then e: an e acute, above 128", {"dead_acute", "e"}, ""},
             {"dead acute, then s: not a Latin-1 character at all", {"dead_acute", "s"}, ""},
             {"dead acute, then q, which it does not compose with: the accent (above 128) and the q; Xlib drops both",
              {"dead_acute", "q"},
              "q",
              ""},
             {"AltGr+q is an a diaeresis, above 128", {"ISO_Level3_Shift+q"}, ""},
             {"plain and shifted keys", {"a", "A", "1", "exclam", "semicolon", "colon"}, "aA1!;:"},
             {"Ctrl letters", {"ctrl+a", "ctrl+z"}, "\x01\x1a"},
         }},
        {"fr",
         {"-layout", "fr"},
         {
             {"dead circumflex and dead diaeresis then Space", {"dead_circumflex", "space", "dead_diaeresis", "space"},
              "^\""},
             {"dead circumflex twice; dead diaeresis twice is a diaeresis, above 128",
              {"dead_circumflex", "dead_circumflex", "dead_diaeresis", "dead_diaeresis"},
              "^"},
             {"dead circumflex, then e: an e circumflex, above 128", {"dead_circumflex", "e"}, ""},
             {"AltGr levels: @ on the a-grave key, ~ on the e-acute key, # on the quote key",
              {"ISO_Level3_Shift+agrave", "ISO_Level3_Shift+eacute", "ISO_Level3_Shift+quotedbl"},
              "@~#"},
             {"plain keys where AZERTY puts them, and Shift for the digits", {"a", "q", "z", "w", "shift+ampersand"},
              "aqzw1"},
             {"Ctrl letters go by the letter on the key", {"ctrl+a", "ctrl+q"}, "\x01\x11"},
         }},
        // Last: the test ends on it with AltGr+x and AltGr+c
        {"de",
         {"-layout", "de"},
         {
             {"dead circumflex and dead grave then Space", {"dead_circumflex", "space", "dead_grave", "space"}, "^`"},
             {"dead acute then Space is an apostrophe", {"dead_acute", "space"}, "'"},
             {"dead circumflex twice, dead grave twice", {"dead_circumflex", "dead_circumflex", "dead_grave",
                                                         "dead_grave"},
              "^`"},
             {"dead circumflex, then e: an e circumflex, above 128", {"dead_circumflex", "e"}, ""},
             {"AltGr levels", {"ISO_Level3_Shift+q", "ISO_Level3_Shift+8", "ISO_Level3_Shift+ssharp"}, "@[\\"},
             {"AltGr+e is the euro sign, not Latin-1", {"ISO_Level3_Shift+e"}, ""},
             {"plain keys where QWERTZ puts them", {"z", "y", "shift+7", "numbersign"}, "zy/#"},
             {"Ctrl letters go by the letter on the key", {"ctrl+z", "ctrl+y"}, "\x1a\x19"},
         }},
    };
    const char* deadKeys[] = {"dead_acute", "dead_circumflex", "dead_circumflex"};
    for (size_t i = 0; i < layouts.size(); ++i)
        for (LayoutRow& row : ProgramKeysAfter(deadKeys[i])) layouts[i].rows.push_back(std::move(row));
    return layouts;
}

std::string ClipboardText() { return RunTool({"xclip", "-o", "-selection", "clipboard"}).out; }

// The host's bytes before each F12, one entry a row.
std::vector<std::string> Rows(const std::string& received) {
    std::vector<std::string> rows;
    for (size_t start = 0, end; (end = received.find(F12, start)) != std::string::npos; start = end + F12.size())
        rows.push_back(received.substr(start, end - start));
    return rows;
}

struct InputMethodSetting {
    const char* name;
    std::vector<std::string> environment;  // for env(1)
    bool xlib = false;                     // Xlib's method
};

void PrintTo(const InputMethodSetting& setting, std::ostream* out) { *out << setting.name; }

class KeyboardLayouts : public Gui, public ::testing::WithParamInterface<InputMethodSetting> {};

TEST_P(KeyboardLayouts, DeadKeysAndAltGrTypeWhatTheTableSays) {
    if (!OnPath("setxkbmap") || !OnPath("xclip")) GTEST_SKIP() << "setxkbmap or xclip is not installed";
    WriteSettings("bgcolor=255,255,0\n");
    Host started = NewHost([](ServerSession& s, HostLog& log) {
        while (!PeerClosed(s.fd())) {
            s.Expect(std::string("\0\0never", 7), 100);
            log.Record(s);
        }
        log.Record(s);
    });
    const std::shared_ptr<HostLog> log = started.log;
    Process& program = StartProgram({"127.0.0.1", started.server.portText()}, GetParam().environment);
    const std::string window = WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    ASSERT_TRUE(Activate(window));

    size_t rowsSeen = 0;
    // Presses the keys and F12; the bytes the host received for them.
    auto press = [&](std::vector<std::string> keys) -> std::optional<std::string> {
        keys.insert(keys.begin(), {"key", "--delay", "40"});
        keys.push_back("F12");
        if (!Xdotool(keys)) return std::nullopt;
        std::vector<std::string> rows;
        const auto ended = [&] { return (rows = Rows(log->Received())).size() > rowsSeen; };
        if (!WaitFor(ended, StepTimeout)) return std::nullopt;
        return rows[rowsSeen++];
    };
    ASSERT_TRUE(press({})) << "F12 never reached the host: " << Printable(log->Received());

    for (const Layout& layout : Layouts()) {
        std::vector<std::string> setxkbmap{"setxkbmap"};
        setxkbmap.insert(setxkbmap.end(), layout.setxkbmap.begin(), layout.setxkbmap.end());
        ASSERT_EQ(RunTool(setxkbmap).exitCode, 0) << layout.name;
        for (const LayoutRow& row : layout.rows) {
            const std::optional<std::string> got = press(row.keys);
            ASSERT_TRUE(got) << layout.name << ", " << row.label << ": the row never ended; the host got "
                             << Printable(log->Received());
            const std::string& wanted = GetParam().xlib && row.xlibBytes ? *row.xlibBytes : row.bytes;
            EXPECT_EQ(Printable(*got), Printable(wanted)) << layout.name << ": " << row.label;
        }
    }

    // On de: AltGr+x and AltGr+c type characters above 128 and are neither Alt+X
    // (exit) nor Alt+C (copy), even with cells selected; Alt+C then copies them.
    std::optional<Rect> client;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto rect = WindowRect(window);
            const auto shot = Screenshot();
            if (!rect || !shot) return false;
            client = ColourRegion(*shot, *rect, Yellow).box;
            return client->width >= 80 * CellWidth;
        },
        StepTimeout, 200));
    const std::string y = std::to_string(client->y + client->height - CellHeight / 2);
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(client->x + 2), y, "mousedown", "1", "mousemove",
                         std::to_string(client->x + 5 * CellWidth - 2), y, "mouseup", "1"}));
    const std::optional<std::string> got = press({"ISO_Level3_Shift+x", "ISO_Level3_Shift+c"});
    ASSERT_TRUE(got) << "the program ended at AltGr+x or AltGr+c";
    EXPECT_EQ(Printable(*got), "");
    EXPECT_FALSE(program.Wait(0).has_value()) << "AltGr+x ended the program";
    EXPECT_EQ(ClipboardText(), "") << "AltGr+c copied";
    ASSERT_TRUE(Xdotool({"key", "alt+c"}));
    EXPECT_TRUE(WaitFor([] { return !ClipboardText().empty(); }, StepTimeout))
        << "Alt+C copied \"" << Printable(ClipboardText()) << "\"";
    ASSERT_TRUE(Xdotool({"key", "alt+x"}));
    EXPECT_EQ(program.Wait(StepTimeout), std::optional<int>(0));
}

const InputMethodSetting inputMethodSettings[] = {
    {"GtkChooses", {"-u", "GTK_IM_MODULE", "-u", "XMODIFIERS"}},
    {"GtkComposeTable", {"GTK_IM_MODULE=gtk-im-context-simple"}},
    {"XlibWithoutServer", {"-u", "XMODIFIERS", "GTK_IM_MODULE=xim"}, true},
    {"AbsentDaemon", {"GTK_IM_MODULE=ibus"}},
};

INSTANTIATE_TEST_SUITE_P(InputMethods, KeyboardLayouts, ::testing::ValuesIn(inputMethodSettings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

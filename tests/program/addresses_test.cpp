// The real entry point on the headless backend against loopback hosts on ::1
// and 127.0.0.1: IPv6 literals, telnet URLs, names with several addresses (from
// the headless backend's test resolver), and the answers to --help and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_net.h"
#include "platform/kernel.h"
#include "resources/ids.h"
#include "shell/app.h"
#include "tests/support/loopback_server.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"
#include "tests/support/tcp_listener.h"

namespace {

// The "Trying" lines on the screen, in order.
std::vector<std::string> TryingLines(const Snapshot& seen) {
    std::vector<std::string> lines;
    // Searching backwards from position 0 can match only at the start of the row, so "Trying "
    // further along a row does not count.
    for (const std::string& row : seen.rows)
        if (row.rfind("Trying ", 0) == 0) lines.push_back(row);
    return lines;
}

// The whole row must be equal to the text; a row that merely contains it does not count.
bool Shows(const Snapshot& seen, const std::string& row) {
    return std::find(seen.rows.begin(), seen.rows.end(), row) != seen.rows.end();
}

// Texts come in the order of the records. Tests compare the whole list, so an extra box fails them
// as surely as a missing one.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const headless::MessageBoxRecord& box : headless::MessageBoxes()) texts.push_back(box.text);
    return texts;
}

class Addresses : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

constexpr const char* NoIpv6 = "this machine has no IPv6 loopback address";

// A host on ::1 alone greets the client and ends the session; false when it cannot listen.
bool StartIpv6Host(LoopbackServer& server) {
    if (!server.listening()) return false;
    // Returning from the handler ends the session, which leads the program to the "Connection
    // closed" box where the tests take their snapshot.
    server.Run([](ServerSession& s) { s.Send("hello over IPv6\r\n"); });
    return true;
}

struct FormCase {
    const char* label;
    std::vector<std::string> arguments;  // PORT stands for the host's port
    std::string dialogHost;              // typed into the Connect dialog when there are no arguments
    const char* title;
};

TEST_F(Addresses, EachFormReachesAHostListeningOnIpv6LoopbackOnly) {
    const FormCase cases[] = {
        {"literal and port", {"::1", "PORT"}, "", "::1"},
        {"bracketed with port", {"[::1]:PORT"}, "", "[::1]"},
        {"bracketed and port", {"[::1]", "PORT"}, "", "[::1]"},
        {"telnet URL", {"telnet://[::1]:PORT/"}, "", "[::1]"},
        {"telnet URL with a user", {"telnet://someone@[::1]:PORT"}, "", "[::1]"},
        {"name with only an IPv6 address", {"v6only.test", "PORT"}, "", "v6only.test"},
        {"Connect dialog, literal", {}, "::1", "::1"},
        {"Connect dialog, bracketed", {}, "[::1]", "[::1]"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp runs once for the whole test, so each case needs its own reset; the check for
        // exactly one box would otherwise depend on the cases before it.
        ResetProgramState();
        headless::SetHostAddresses("v6only.test", {"::1"});
        LoopbackServer server(LoopbackServer::V6);
        // The skip leaves the whole test, not just this case.
        if (!StartIpv6Host(server)) GTEST_SKIP() << NoIpv6;
        std::vector<std::string> arguments = c.arguments;
        // The port is known only once the server exists, so it is filled in here, in a copy: with
        // port 40001, "[::1]:PORT" becomes "[::1]:40001". Arguments without PORT stay as they are.
        for (std::string& a : arguments)
            if (const size_t at = a.find("PORT"); at != std::string::npos) a.replace(at, 4, server.portText());
        // Stands in for the user in the two cases without arguments: both fields are filled before
        // OK is clicked. The references it captures stay valid because the run ends within this
        // iteration.
        headless::SetDialogHandler([&](const char* name, HWND dialog) {
            if (std::string(name) != "CONNECT") return;
            headless::EditControlText(dialog, IdHostCombo, c.dialogHost.c_str());
            headless::EditControlText(dialog, IdPortEdit, server.portText().c_str());
            headless::ClickButton(dialog, IdOk);
        });
        Snapshot seen;
        // Must be arranged before the run, which returns only with the program's exit code; the
        // screen is read when the box appears.
        SnapshotAtBox("Connection closed", &seen);

        EXPECT_EQ(RunOrvandale(arguments), 0);

        server.Join();
        // The line names the address being tried, without brackets and even for v6only.test,
        // whereas the title below shows the host as given.
        EXPECT_EQ(TryingLines(seen), std::vector<std::string>{"Trying ::1"});
        EXPECT_TRUE(Shows(seen, "hello over IPv6"));
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Connection closed"});
    }
}

// The first address refuses (nothing listens on 127.0.0.1 at the host's port),
// the second connects; each attempt has its line.
TEST_F(Addresses, NextAddressIsTriedWhenOneRefuses) {
    // The order matters: the refusing address comes first, so reaching the host proves that the
    // program moved on.
    headless::SetHostAddresses("dual.test", {"127.0.0.1", "::1"});
    LoopbackServer server(LoopbackServer::V6);
    if (!StartIpv6Host(server)) GTEST_SKIP() << NoIpv6;
    Snapshot seen;
    SnapshotAtBox("Connection closed", &seen);

    EXPECT_EQ(RunOrvandale({"dual.test:" + server.portText()}), 0);

    server.Join();
    EXPECT_EQ(TryingLines(seen), (std::vector<std::string>{"Trying 127.0.0.1", "Trying ::1"}));
    EXPECT_TRUE(Shows(seen, "hello over IPv6"));
    EXPECT_EQ(seen.title, "dual.test");
    // The refused first attempt shows no box of its own.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Connection closed"});
}

TEST_F(Addresses, OnlyWhenEveryAddressFailsTheConnectionCannotBeOpened) {
    // No IPv6 skip is needed here: both attempts are meant to fail, and each must still leave its
    // line.
    headless::SetHostAddresses("nowhere.test", {"::1", "127.0.0.1"});
    Snapshot seen;
    SnapshotAtBox("Cannot open the connection", &seen);

    EXPECT_EQ(RunOrvandale({"nowhere.test", std::to_string(UnusedPort())}), 4);

    EXPECT_EQ(TryingLines(seen), (std::vector<std::string>{"Trying ::1", "Trying 127.0.0.1"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot open the connection"});
}

// A telnet URL connects like host:port; its user is shown nowhere.
TEST_F(Addresses, TelnetUrlConnectsAndShowsNoUser) {
    LoopbackServer server;
    server.Run([](ServerSession& s) { s.Send("hello\r\n"); });
    Snapshot seen;
    SnapshotAtBox("Connection closed", &seen);

    EXPECT_EQ(RunOrvandale({"telnet://someone@127.0.0.1:" + server.portText() + "/"}), 0);

    server.Join();
    EXPECT_EQ(TryingLines(seen), std::vector<std::string>{"Trying 127.0.0.1"});
    EXPECT_EQ(seen.title, "127.0.0.1");
    // The title is compared whole above, so only the rows need a search for the user.
    for (const std::string& row : seen.rows) EXPECT_EQ(row.find("someone"), std::string::npos) << row;
}

TEST_F(Addresses, InvalidTelnetUrlIsACommandLineError) {
    // A lone "/" after the port is accepted in the test above; a path is not. The error is the
    // only box, so no connection was reported as failed or closed.
    EXPECT_EQ(RunOrvandale({"telnet://127.0.0.1:2323/path"}), 3);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Commandline error"});
}

TEST_F(Addresses, BannerNamesBothFamilies) {
    Snapshot seen;
    SnapshotAtBox("Commandline error", &seen);
    // A malformed host stops the run at an error box, with the banner on the screen and no server
    // needed.
    EXPECT_EQ(RunOrvandale({":::"}), 3);
    // Fatal on failure, because the next line indexes the third row.
    ASSERT_GE(seen.rows.size(), 3u);
    EXPECT_NE(seen.rows[2].find("IPv4 and IPv6"), std::string::npos) << seen.rows[2];
}

struct OptionCase {
    const char* argument;
    std::vector<std::string> lines;  // lines that standard output must hold
};

// Answered on standard output before anything starts: no window, no box.
TEST_F(Addresses, HelpAndVersionPrintAndEndWithoutAWindow) {
    const OptionCase cases[] = {
        {"--version", {"Orvandale 0.9.0.2"}},
        {"--help",
         {"Usage: orvandale [HOST [PORT]]", "       orvandale telnet://[USER@]HOST[:PORT][/]",
          "  4  the connection could not be opened"}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.argument);
        ResetProgramState();
        // Capture must start before the run, and fetching the text ends it, so that the next case
        // can start its own.
        testing::internal::CaptureStdout();
        const int exitCode = RunOrvandale({c.argument});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(exitCode, 0);
        for (const std::string& line : c.lines) EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
        EXPECT_EQ(app.mainWindow, nullptr);
        EXPECT_TRUE(headless::MessageBoxes().empty());
    }
    // The search above would accept extra output around the line; this run requires the version
    // line to be all there is.
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunOrvandale({"--version"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Orvandale 0.9.0.2\n");
}

}  // namespace

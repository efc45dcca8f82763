// The command line, the Connect dialog and the remembered hosts in telnet.ini.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/hosts.h"
#include "net/transport.h"
#include "platform/headless.h"
#include "platform/headless_net.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "resources/resources.h"
#include "shell/app.h"
#include "tests/support/program_state.h"

namespace {

int Parse(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"orvandale"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return ParseCommandLine(int(argv.size()), argv.data());
}

class Hosts : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A fresh program with an empty telnet.ini, as each case of a table needs.
    void Fresh() {
        home = ResetProgramState();
        app.appInstance = CreateModuleInstance(&orvandaleResources);
        std::snprintf(transport.settingsFile, sizeof transport.settingsFile, "telnet.ini");
    }
    void TearDown() override { ResetProgramState(); }

    static void SetHosts(const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            WritePrivateProfileString("hosts", ("host" + std::to_string(i + 1)).c_str(), values[i].c_str(),
                                      "telnet.ini");
    }
    static std::vector<std::string> StoredHosts() {
        std::vector<std::string> hosts;
        for (int n = 1; n <= 10; ++n) {
            char value[100];
            GetPrivateProfileString("hosts", ("host" + std::to_string(n)).c_str(), "", value, sizeof value,
                                    "telnet.ini");
            hosts.push_back(value);
        }
        return hosts;
    }
    // Runs the Connect dialog as a user who types `host` and `port` and presses OK.
    static int ConnectDialogWith(const std::string& host, const std::string& port = "23") {
        headless::SetDialogHandler([=](const char*, HWND dialog) {
            headless::EditControlText(dialog, IdHostCombo, host.c_str());
            headless::EditControlText(dialog, IdPortEdit, port.c_str());
            headless::ClickButton(dialog, IdOk);
        });
        return Parse({});
    }
    std::string home;
};

struct ParseCase {
    const char* label;
    std::vector<std::string> arguments;
    int result;
    const char* host;
    int port;
};

// Each case's arguments give its result and, when they are usable, its host and port.
void ExpectParses(std::span<const ParseCase> cases) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        connection = {};
        EXPECT_EQ(Parse(c.arguments), c.result);
        if (c.result == 1) {
            EXPECT_STREQ(connection.host, c.host);
            EXPECT_EQ(connection.port, c.port);
        }
    }
}

TEST_F(Hosts, CommandLineFormsGiveHostAndPort) {
    const std::string longest(99, 'h'), tooLong(100, 'h');
    const ParseCase cases[] = {
        {"host:port", {"myhost:2323"}, 1, "myhost", 2323},
        {"host alone", {"myhost"}, 1, "myhost", 23},
        {"empty port text", {"myhost:"}, 1, "myhost", 23},
        {"port not a number", {"myhost:abc"}, 1, "myhost", 0},
        {"leading colons skipped", {"::myhost:99"}, 1, "myhost", 99},
        {"further colons in the port text", {"myhost:24:25"}, 1, "myhost", 24},
        {"host and port", {"myhost", "2323"}, 1, "myhost", 2323},
        {"a colon stays in a two-argument host", {"my:host", "-1"}, 1, "my:host", 65535},
        {"three arguments take nothing", {"a", "b", "c"}, 1, "", 0},
        {"only colons", {":::"}, 0, "", 0},
        {"empty argument", {""}, 0, "", 0},
        {"99 characters fit", {longest}, 1, longest.c_str(), 23},
        {"100 characters do not", {tooLong}, 0, "", 0},
        {"100 characters do not as a host either", {tooLong, "23"}, 0, "", 0},
    };
    ExpectParses(cases);
}

// IPv6 literals and telnet URLs: the host text is what the user wrote for the
// host (brackets kept, user and port left out), anything malformed an error.
TEST_F(Hosts, Ipv6LiteralsAndTelnetUrlsGiveHostAndPort) {
    const ParseCase cases[] = {
        {"bare IPv6 literal", {"::1"}, 1, "::1", 23},
        {"a full literal is not host:port", {"fe80::1:2323"}, 1, "fe80::1:2323", 23},
        {"mapped IPv4", {"::ffff:127.0.0.1"}, 1, "::ffff:127.0.0.1", 23},
        {"bracketed", {"[::1]"}, 1, "[::1]", 23},
        {"bracketed with port", {"[::1]:2323"}, 1, "[::1]", 2323},
        {"bracketed, empty port text", {"[::1]:"}, 1, "[::1]", 23},
        {"bracketed, port not a number", {"[::1]:abc"}, 1, "[::1]", 0},
        {"bracketed and a port argument", {"[::1]", "2323"}, 1, "[::1]", 2323},
        {"literal and a port argument", {"::1", "2323"}, 1, "::1", 2323},
        {"\"::\" is only colons", {"::"}, 0, "", 0},
        {"not a literal: host:port as before", {"::myhost:99"}, 1, "myhost", 99},
        {"no closing bracket", {"[::1"}, 0, "", 0},
        {"brackets around a name", {"[myhost]:23"}, 0, "", 0},
        {"text after the brackets", {"[::1]2323"}, 0, "", 0},
        {"empty brackets", {"[]"}, 0, "", 0},

        {"URL", {"telnet://myhost"}, 1, "myhost", 23},
        {"URL with port", {"telnet://myhost:2323"}, 1, "myhost", 2323},
        {"URL with port and slash", {"telnet://myhost:2323/"}, 1, "myhost", 2323},
        {"URL with user", {"telnet://someone@myhost:2323/"}, 1, "myhost", 2323},
        {"URL with user and password", {"telnet://someone:secret@10.1.2.3"}, 1, "10.1.2.3", 23},
        {"URL with IPv6", {"telnet://[::1]:2323/"}, 1, "[::1]", 2323},
        {"URL with IPv6, no port", {"telnet://[::1]"}, 1, "[::1]", 23},
        {"URL, empty port", {"telnet://myhost:/"}, 1, "myhost", 23},
        {"scheme in capitals", {"TELNET://myhost"}, 1, "myhost", 23},
        {"a host called telnet, as before", {"telnet:2323"}, 1, "telnet", 2323},
        {"URL without host", {"telnet://"}, 0, "", 0},
        {"URL with only a user", {"telnet://someone@"}, 0, "", 0},
        {"URL with only a port", {"telnet://:2323"}, 0, "", 0},
        {"URL port not a number", {"telnet://myhost:abc"}, 0, "", 0},
        {"URL port 0", {"telnet://myhost:0"}, 0, "", 0},
        {"URL port too large", {"telnet://myhost:65536"}, 0, "", 0},
        {"URL with a path", {"telnet://myhost/x"}, 0, "", 0},
        {"URL with a query", {"telnet://myhost?x"}, 0, "", 0},
        {"URL with a blank in the host", {"telnet://my host"}, 0, "", 0},
        {"URL with a name in brackets", {"telnet://[myhost]"}, 0, "", 0},
        {"URL with IPv6 unbracketed", {"telnet://::1"}, 0, "", 0},
    };
    ExpectParses(cases);
}

TEST_F(Hosts, ConnectDialogStartsWithTheListAndPortTwentyThree) {
    SetHosts({"", "x"});
    std::string editText, port;
    std::vector<std::string> items;
    headless::SetDialogHandler([&](const char*, HWND dialog) {
        char text[100];
        GetDlgItemText(dialog, IdHostCombo, text, sizeof text);
        editText = text;
        GetDlgItemText(dialog, IdPortEdit, text, sizeof text);
        port = text;
        for (LRESULT i = 0; i < SendDlgItemMessage(dialog, IdHostCombo, CB_GETCOUNT, 0, 0); ++i) {
            SendDlgItemMessage(dialog, IdHostCombo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);  // Escape does not close it
        EXPECT_TRUE(IsWindow(dialog));
        headless::ClickButton(dialog, IdCancel);
    });
    EXPECT_EQ(Parse({}), -1);
    EXPECT_EQ(editText, "");
    EXPECT_EQ(port, "23");
    EXPECT_EQ(items, std::vector<std::string>{"x"});
    EXPECT_EQ(StoredHosts()[0], "");  // Cancel writes nothing
}

TEST_F(Hosts, ConnectDialogTakesHostAndPortAsTyped) {
    EXPECT_EQ(ConnectDialogWith("myhost 2323", "2424"), 1);
    EXPECT_STREQ(connection.host, "myhost 2323");  // used whole as a host name
    EXPECT_EQ(connection.port, 2424);
    EXPECT_EQ(ConnectDialogWith("h", ""), 1);
    EXPECT_EQ(connection.port, 0);
}

struct RotationCase {
    const char* label;
    std::vector<std::string> before;
    std::string typed;
    std::vector<std::string> after;
};

TEST_F(Hosts, OkMovesTheTypedHostToTheTop) {
    const std::vector<std::string> ten{"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "h10"};
    const RotationCase cases[] = {
        {"a host from the list", {"a", "b", "c"}, "b", {"b", "a", "c", "", "", "", "", "", "", ""}},
        {"a new host pushes the tenth out", ten, "new", {"new", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9"}},
        {"the first host again", {"a", "b"}, "a", {"a", "b", "", "", "", "", "", "", "", ""}},
        {"empty keys are closed up", {"a", "", "c"}, "z", {"z", "a", "c", "", "", "", "", "", "", ""}},
        {"capitals count", {"Host"}, "host", {"host", "Host", "", "", "", "", "", "", "", ""}},
        {"a second copy behind the first stays", {"b", "b", "c"}, "b", {"b", "b", "c", "", "", "", "", "", "", ""}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        SetHosts(c.before);
        ASSERT_EQ(ConnectDialogWith(c.typed), 1);
        EXPECT_EQ(StoredHosts(), c.after);
    }
}

// OK writes host1 to host10 one call at a time: one replacement when the turn ends.
TEST_F(Hosts, OkIsOneReplacementOfTheFile) {
    SetHosts({"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "h10"});
    headless::Pump();
    ASSERT_EQ(headless::ProfileReplacements(), 1);  // the ten writes of the setting-up turn
    const std::string before = ReadFile(SettingsPath(home));
    ASSERT_EQ(ConnectDialogWith("new"), 1);
    EXPECT_EQ(ReadFile(SettingsPath(home)), before);  // still in the dialog's turn
    EXPECT_EQ(StoredHosts()[0], "new");                // which reads its own writes
    headless::Pump();
    EXPECT_EQ(headless::ProfileReplacements(), 2);
    EXPECT_NE(ReadFile(SettingsPath(home)).find("host1=new\nhost2=h1\n"), std::string::npos);
    EXPECT_NE(ReadFile(SettingsPath(home)).find("host10=h9\n"), std::string::npos);
}

TEST_F(Hosts, HostListDialogKeepsTheEarlierChoice) {
    SetHosts({"alpha", "beta"});
    headless::SetDialogHandler([](const char*, HWND dialog) {
        headless::SelectItem(dialog, IdHostList, 1);
        headless::ClickButton(dialog, IdOk);
    });
    char chosen[100] = {};
    EXPECT_EQ(PickListedHost(chosen), 1);
    EXPECT_STREQ(chosen, "beta");

    headless::SetDialogHandler([](const char*, HWND dialog) { headless::ClickButton(dialog, IdOk); });
    chosen[0] = '\0';
    EXPECT_EQ(PickListedHost(chosen), 1);  // nothing selected: the earlier choice
    EXPECT_STREQ(chosen, "beta");

    headless::SetDialogHandler([](const char*, HWND dialog) { headless::ClickButton(dialog, IdCancel); });
    EXPECT_EQ(PickListedHost(chosen), 0);
}

TEST_F(Hosts, HostsMenuAlwaysHasTenItems) {
    SetHosts({"one", "", "three"});
    HMENU menu = CreatePopupMenu();
    BuildHostsMenu(menu);
    ASSERT_EQ(GetMenuItemCount(menu), 10);
    char text[64];
    GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "one");
    GetMenuString(menu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(GetMenuItemID(menu, 2), 9103u);
    DestroyMenu(menu);
}

struct LaunchCase {
    const char* label;
    const char* host;
    std::vector<std::string> arguments;  // after the program's own path
};

TEST_F(Hosts, NewInstancesGetTheHostTextSplitIntoWordsAndNothingElse) {
    const LaunchCase cases[] = {
        {"no host", nullptr, {}},
        {"an empty host", "", {}},
        {"a host and a port", "myhost 2323", {"myhost", "2323"}},
        {"quotes group", "\"my host\" 23", {"my host", "23"}},
        {"shell metacharacters stay text", "$(id);rm -rf ~ `x` | y > z", {"$(id);rm", "-rf", "~", "`x`", "|", "y", ">", "z"}},
    };
    char path[1024];
    GetModuleFileName(app.appInstance, path, sizeof path);
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.label);
        headless::ResetNet();
        LaunchInstance(c.host);
        ASSERT_EQ(headless::Launches().size(), 1u);
        std::vector<std::string> expected{path};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(headless::Launches()[0], expected);
    }
}

TEST_F(Hosts, ConnectToItemStartsAnInstanceWithTheStoredText) {
    SetHosts({"myhost 2323", ""});
    LaunchRememberedHost(1);
    LaunchRememberedHost(2);
    ASSERT_EQ(headless::Launches().size(), 2u);
    EXPECT_EQ(headless::Launches()[0].size(), 3u);  // two arguments: host and port
    EXPECT_EQ(headless::Launches()[1].size(), 1u);  // empty: the new instance asks
}

}  // namespace

// The command line, the Connect dialog and the remembered hosts in telnet.ini.
#include <gtest/gtest.h>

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

    static int Parse(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"orvandale"};
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        return ParseCommandLine(int(argv.size()), argv.data());
    }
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

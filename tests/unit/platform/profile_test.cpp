// The private profile store against files in a temporary XDG_CONFIG_HOME.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that CR LF and stray bytes compare exactly. A file that cannot be opened
// gives an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the folder first, since SetUp makes only the temporary home. The stream is a temporary,
// so the content is written and the file closed before the function returns.
void Put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Without ORVANDALE_FIXTURES the path is relative to the working directory, so the tests must then
// run from the folder that holds tests/fixtures.
std::string Fixture(const char* name) {
    const char* folder = std::getenv("ORVANDALE_FIXTURES");
    return Slurp(fs::path(folder ? folder : "tests/fixtures") / "profile" / name);
}

// Builds an expected file from the original by replacing the first occurrence of `from`. If it is
// absent, the test is marked failed but goes on with the text unchanged, so a changed fixture
// shows up here by name.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class Profile : public ::testing::Test {
protected:
    fs::path home, store, ini;
    void SetUp() override {
        char pattern[] = "/tmp/orvandale-profile-XXXXXX";
        home = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        store = home / "orvandale";
        ini = store / "telnet.ini";
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(home);
    }
    std::string Get(const char* section, const char* key, int size = 200) {
        std::string buffer(size_t(size), '#');
        const int n = GetPrivateProfileString(section, key, "<default>", buffer.data(), size, "telnet.ini");
        EXPECT_EQ(buffer[size_t(n)], '\0');
        return buffer.substr(0, size_t(n));
    }
    // A write and the end of its turn: the file is replaced now.
    static bool Save(const char* section, const char* key, const char* value, const char* file = "telnet.ini") {
        return WritePrivateProfileString(section, key, value, file) &&
               WritePrivateProfileString(nullptr, nullptr, nullptr, file);
    }
};

TEST_F(Profile, DefaultsWithoutAFile) {
    char buffer[80];
    EXPECT_EQ(GetPrivateProfileString("Settings", "font", "Courier New", buffer, 80, "telnet.ini"), 11);
    EXPECT_STREQ(buffer, "Courier New");
    // A default is cut like a stored value: 5 bytes leave room for "Cour" and the NUL.
    EXPECT_EQ(GetPrivateProfileString("Settings", "font", "Courier New", buffer, 5, "telnet.ini"), 4);
    EXPECT_STREQ(buffer, "Cour");
    // A null default counts as an empty string, and the buffer is still terminated.
    EXPECT_EQ(GetPrivateProfileString("Settings", "font", nullptr, buffer, 80, "telnet.ini"), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetPrivateProfileInt("Settings", "fontsize", 12, "telnet.ini"), 12);
    EXPECT_FALSE(fs::exists(store));  // reading creates nothing
}

TEST_F(Profile, ReadsSectionsAndKeysWithoutRegardToCase) {
    Put(ini, Fixture("untidy.ini"));
    struct Case {
        const char *section, *key, *expected;
    };
    constexpr Case cases[] = {
        {"settings", "FONT", "Courier New"},      // blanks around the value trimmed; first section of the name
        {"SETTINGS", "fontsize", "16"},           // CR LF line end
        {"Settings", "fgcolor", "0, 0, 128"},     // the commented-out key is not a key
        {"HOSTS", "Host2", "beta.example:2323"},  // blanks around the equals sign
        {"Empty", "last", "no newline at the end"},
        {"Settings", "junk line without equals", "<default>"},
        {"Settings", "host1", "<default>"},       // key of another section
        {"Nowhere", "font", "<default>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    // The cut applies to the value after trimming: 4 characters and the NUL.
    EXPECT_EQ(Get("settings", "font", 5), "Cour");
    EXPECT_EQ(GetPrivateProfileInt("settings", "FONTSIZE", 12, "telnet.ini"), 16);
}

TEST_F(Profile, ReadsIntegers) {
    // Covers a leading blank, both signs, trailing letters, no digits at all, an empty value, and
    // numbers too large for an int in either direction.
    Put(ini, "[n]\na= 42\nb=-7\nc=+3\nd=12abc\ne=abc\nf=\ng=99999999999\nh=-99999999999\n");
    struct Case {
        const char* key;
        int expected;
    };
    // A key that exists but has no leading number gives 0; the default of 77 is for a missing key.
    // Numbers out of range stop at INT_MAX or INT_MIN instead of wrapping round.
    constexpr Case cases[] = {{"a", 42}, {"b", -7}, {"c", 3},           {"d", 12},           {"e", 0},
                              {"f", 0},  {"g", INT_MAX}, {"h", INT_MIN}, {"missing", 77}};
    for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileInt("N", c.key, 77, "telnet.ini"), c.expected) << c.key;
}

TEST_F(Profile, ListsSectionsAndKeysForANullName) {
    Put(ini, "[one]\na=1\nbb=2\n[two]\n");
    char buffer[32];
    // Each name is followed by a NUL and the list by one more. The result leaves out that last
    // one: "a" and "bb" with their NULs make 2 + 3 = 5.
    EXPECT_EQ(GetPrivateProfileString("one", nullptr, "", buffer, sizeof buffer, "telnet.ini"), 5);
    // The explicit lengths are needed because the list has NULs inside it; a plain C string
    // comparison would stop after the first name.
    EXPECT_EQ(std::string(buffer, 6), std::string("a\0bb\0", 6));
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "telnet.ini"), 8);
    EXPECT_EQ(std::string(buffer, 9), std::string("one\0two\0", 9));
    // With 7 bytes the names are cut to 5 characters, "one", NUL and "t", so that both closing
    // NULs still fit at positions 5 and 6.
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, 7, "telnet.ini"), 5);  // cut, two NULs
    EXPECT_EQ(std::string(buffer, 7), std::string("one\0t\0\0", 7));
}

TEST_F(Profile, ChangingOneKeyKeepsEveryOtherByte) {
    const std::string original = Fixture("untidy.ini");
    Put(ini, original);
    EXPECT_TRUE(Save("SETTINGS", "fontsize", "20", "telnet.ini"));
    EXPECT_EQ(Slurp(ini), Replaced(original, "  FontSize=16\r\n", "fontsize=20\r\n"));
    EXPECT_EQ(GetPrivateProfileInt("Settings", "FontSize", 0, "telnet.ini"), 20);

    // Writing the value a key already has leaves the file as it is.
    const std::string now = Slurp(ini);
    EXPECT_TRUE(Save("Settings", "fontsize", "20", "telnet.ini"));
    EXPECT_EQ(Slurp(ini), now);
}

TEST_F(Profile, AddsKeysAndSections) {
    const std::string original = Fixture("untidy.ini");
    Put(ini, original);
    // After the section's last line, in that line's line-end style, before the blank line.
    EXPECT_TRUE(Save("hosts", "host3", "gamma", "telnet.ini"));
    std::string expected = Replaced(original, "beta.example:2323\r\n", "beta.example:2323\r\nhost3=gamma\r\n");
    EXPECT_EQ(Slurp(ini), expected);
    // The last line had no line end: it gets one.
    EXPECT_TRUE(Save("EMPTY", "extra", "1", "telnet.ini"));
    expected += "\nextra=1\n";
    EXPECT_EQ(Slurp(ini), expected);
    EXPECT_TRUE(Save("New", "key", "value", "telnet.ini"));
    expected += "[New]\nkey=value\n";
    EXPECT_EQ(Slurp(ini), expected);
    EXPECT_EQ(Get("new", "KEY"), "value");
    EXPECT_EQ(Get("empty", "last"), "no newline at the end");
}

TEST_F(Profile, CreatesTheFolderAndFileOnTheFirstWrite) {
    const mode_t mask = umask(0);  // the modes are the store's own, whatever the user's mask
    EXPECT_TRUE(Save("hosts", "host1", "alpha", "telnet.ini"));
    umask(mask);
    EXPECT_EQ(Slurp(ini), "[hosts]\nhost1=alpha\n");
    EXPECT_EQ(fs::status(store).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // A name with a directory is used as given.
    const fs::path elsewhere = home / "other.ini";
    EXPECT_TRUE(Save("S", "k", "v", elsewhere.c_str()));
    EXPECT_EQ(Slurp(elsewhere), "[S]\nk=v\n");
    char buffer[8];
    EXPECT_EQ(GetPrivateProfileString("s", "K", "", buffer, 8, elsewhere.c_str()), 1);
}

// The temporary of a save killed between naming it and renaming it goes with
// the next save.
TEST_F(Profile, ASaveRemovesTheTemporaryThatACutSaveLeft) {
    Put(ini, "[S]\nk=old\n");
    Put(store / "telnet.ini.saving", "[S]\nk=cut\n");
    EXPECT_TRUE(Save("S", "k", "new"));
    EXPECT_EQ(Slurp(ini), "[S]\nk=new\n");
    EXPECT_FALSE(fs::exists(store / "telnet.ini.saving"));
}

TEST_F(Profile, NullValueDeletesAKeyAndNullKeyASection) {
    const std::string original = Fixture("untidy.ini");
    Put(ini, original);
    EXPECT_TRUE(Save("Hosts", "HOST1", nullptr, "telnet.ini"));
    std::string expected = Replaced(original, "host1=alpha.example\r\n", "");
    EXPECT_EQ(Slurp(ini), expected);
    EXPECT_TRUE(Save("Hosts", "nothing", nullptr, "telnet.ini"));
    EXPECT_EQ(Slurp(ini), expected);
    EXPECT_TRUE(Save("hosts", nullptr, nullptr, "telnet.ini"));
    EXPECT_EQ(Slurp(ini), Replaced(expected, "[hosts]\r\nhost2 = beta.example:2323\r\n\r\n", ""));
}

TEST_F(Profile, ValuesCannotBreakTheFileApart) {
    Put(ini, Fixture("untidy.ini"));
    EXPECT_TRUE(Save("hosts", "host1", "evil\n[Settings]\nfont=Injected", "telnet.ini"));
    EXPECT_EQ(Get("hosts", "host1"), "evil");
    EXPECT_EQ(Get("Settings", "font"), "Courier New");
}

TEST_F(Profile, LongLinesAndJunkSurviveAWrite) {
    const std::string junk = Fixture("untidy.ini") + "\n" + std::string(100000, 'x') + "\n[Big]\nlong=" +
                             std::string(70000, 'y') + "\r\n" + std::string("\0\xff\r\r=\n", 6);
    Put(ini, junk);
    EXPECT_EQ(Get("Big", "long", 80), std::string(79, 'y'));
    EXPECT_TRUE(Save("Settings", "wrap", "1", "telnet.ini"));
    EXPECT_EQ(Slurp(ini), Replaced(junk, " binary\n", " binary\nwrap=1\n"));
}

// Two instances write different keys at the same moment while a third reads:
// no write is lost and the reader never meets a partial file.
TEST_F(Profile, ConcurrentWritersLoseNothing) {
    Put(ini, "[Race]\nsentinel=still here\n");
    constexpr int Writes = 60;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            for (int i = 0; i < Writes; ++i) {
                const std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
                const std::string counter = "count" + std::to_string(w);
                if (!WritePrivateProfileString("Race", key.c_str(), key.c_str(), "telnet.ini") ||
                    !WritePrivateProfileString("Race", counter.c_str(), std::to_string(i).c_str(), "telnet.ini") ||
                    !WritePrivateProfileString(nullptr, nullptr, nullptr, "telnet.ini"))
                    _exit(1);
            }
            _exit(0);
        }
    }
    int torn = 0;
    for (int running = 2; running > 0;) {
        if (Get("Race", "sentinel") != "still here") ++torn;
        running = 0;
        for (pid_t pid : writers) running += waitpid(pid, nullptr, WNOHANG) == 0;
    }
    for (pid_t pid : writers) waitpid(pid, nullptr, 0);
    EXPECT_EQ(torn, 0);
    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(GetPrivateProfileInt("Race", ("count" + std::to_string(w)).c_str(), -1, "telnet.ini"), Writes - 1);
        for (int i = 0; i < Writes; ++i) {
            const std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_EQ(Get("Race", key.c_str()), key);
        }
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(store)) files += entry.path().filename() != "telnet.ini.lock";
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

// ---- One turn of the message loop, one replacement ----

// A window that writes ten keys for each WM_USER, as a command writes its
// settings one call at a time, and records what it reads back meanwhile.
struct TurnLog {
    std::vector<std::string> readBack;  // k1 and k10 read back in the same turn
    std::vector<std::string> onDisk;    // the file as the turn's writes were made
    fs::path ini;
};
TurnLog turnLog;

LRESULT WritingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_USER) return DefWindowProc(hwnd, message, wParam, lParam);
    const std::string value = std::to_string(wParam);
    for (int n = 1; n <= 10; ++n)
        WritePrivateProfileString("Turn", ("k" + std::to_string(n)).c_str(), value.c_str(), "telnet.ini");
    char buffer[16];
    GetPrivateProfileString("Turn", "k1", "", buffer, sizeof buffer, "telnet.ini");
    turnLog.readBack.push_back(buffer);
    turnLog.readBack.push_back(std::to_string(GetPrivateProfileInt("turn", "K10", -1, "telnet.ini")));
    turnLog.onDisk.push_back(Slurp(turnLog.ini));
    return 0;
}

class ProfileTurns : public Profile {
protected:
    void SetUp() override {
        Profile::SetUp();
        headless::Reset();
        turnLog = {};
        turnLog.ini = ini;
        WNDCLASS wc;
        wc.lpfnWndProc = WritingProc;
        wc.lpszClassName = "Writer";
        ASSERT_TRUE(RegisterClass(&wc));
        hwnd = CreateWindow("Writer", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override {
        headless::Reset();
        Profile::TearDown();
    }
    HWND hwnd = nullptr;
};

TEST_F(ProfileTurns, EachTurnIsOneReplacementAndReadsSeeItsWritesAtOnce) {
    Put(ini, "[Turn]\nkeep=1\n");
    const std::string before = Slurp(ini);
    PostMessage(hwnd, WM_USER, 1, 0);
    PostMessage(hwnd, WM_USER, 2, 0);
    PostQuitMessage(0);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);  // the last GetMessage ends the last turn
    EXPECT_EQ(headless::ProfileReplacements(), 2);
    EXPECT_EQ(turnLog.readBack, (std::vector<std::string>{"1", "1", "2", "2"}));
    ASSERT_EQ(turnLog.onDisk.size(), 2u);
    EXPECT_EQ(turnLog.onDisk[0], before);  // nothing written while the turn runs
    EXPECT_NE(turnLog.onDisk[1].find("k10=1\n"), std::string::npos);
    std::string expected = "[Turn]\nkeep=1\n";
    for (int n = 1; n <= 10; ++n) expected += "k" + std::to_string(n) + "=2\n";
    EXPECT_EQ(Slurp(ini), expected);

    // A turn whose writes change nothing replaces nothing; a pump ends a turn too.
    PostMessage(hwnd, WM_USER, 2, 0);
    headless::Pump();
    EXPECT_EQ(headless::ProfileReplacements(), 2);
}

// A process that ends before its turn does saves that turn's writes on the
// way out; one killed first loses them, and the file stays whole.
TEST_F(ProfileTurns, WritesOfTheLastTurnAreSavedAtExitAndLostWholeByAKill) {
    Put(ini, "[Turn]\nkeep=1\n");
    struct Ending {
        const char* label;
        bool killed;
        const char* expected;
    };
    constexpr Ending endings[] = {
        {"exit", false, "[Turn]\nkeep=1\nk1=7\nk2=7\n"},
        {"SIGKILL", true, "[Turn]\nkeep=1\nk1=7\nk2=7\n"},  // the file as the exit above left it
    };
    for (const Ending& e : endings) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WritePrivateProfileString("Turn", "k1", e.killed ? "8" : "7", "telnet.ini");
            WritePrivateProfileString("Turn", "k2", e.killed ? "8" : "7", "telnet.ini");
            if (e.killed) raise(SIGKILL);
            std::exit(0);
        }
        waitpid(child, nullptr, 0);
        EXPECT_EQ(Slurp(ini), e.expected) << e.label;
    }
}

// ---- Odd files where telnet.ini should be ----

// A node of a tree under the temporary home: a file with its text, a link with
// its target (an absolute one is taken from the home), or a folder.
struct Node {
    enum Kind : uint8_t { File, Link, Folder } kind;
    const char* path;
    const char* text = "";
    mode_t mode = 0600;
};

struct OddFile {
    const char* label;
    std::vector<Node> tree;
    const char* read;    // k of [S] as read
    bool saves;          // k=new written
    const char* target;  // the file that gets it, from the home
};

const std::string OldText = "[S]\nk=old\n";

void Build(const fs::path& home, const std::vector<Node>& tree) {
    for (const Node& node : tree) {
        const fs::path path = home / node.path;
        fs::create_directories(path.parent_path());
        if (node.kind == Node::File) Put(path, node.text);
        if (node.kind == Node::Folder) fs::create_directories(path);
        if (node.kind == Node::Link)
            fs::create_symlink(node.text[0] == '/' ? (home.string() + node.text) : node.text, path);
    }
    for (const Node& node : tree)  // modes last: a folder without write permission is filled first
        if (node.kind != Node::Link) chmod((home / node.path).c_str(), node.mode);
}

// Every entry under the home but the lock files: kind, mode, text or target.
std::map<std::string, std::string> Snapshot(const fs::path& home) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        const std::string name = entry.path().lexically_relative(home);
        if (name.ends_with(".lock")) continue;
        struct stat info;
        lstat(entry.path().c_str(), &info);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        if (S_ISLNK(info.st_mode))
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (S_ISDIR(info.st_mode))
            entries[name] = std::string("folder ") + mode;
        else
            entries[name] = std::string("file ") + mode + ": " + Slurp(entry.path());
    }
    return entries;
}

// Runs `act` in a child process; as an ordinary user when the test runs as
// root, for whom no mode keeps a file out. Returns what it wrote.
std::string AsOrdinaryUser(const fs::path& home, const std::function<std::string()>& act) {
    constexpr uid_t Nobody = 65534;
    if (geteuid() == 0) {
        lchown(home.c_str(), Nobody, Nobody);
        for (const auto& entry : fs::recursive_directory_iterator(home)) lchown(entry.path().c_str(), Nobody, Nobody);
    }
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(1);
        const std::string said = act();
        _exit(write(out[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 1);
    }
    close(out[1]);
    std::string said;
    char chunk[256];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) said.append(chunk, size_t(n));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return said;
}

// Read through a link and the link's target replaced in its own folder; a
// folder, an unreadable file or a link loop reads as defaults, and a save
// that cannot be made changes nothing and leaves nothing behind.
TEST_F(Profile, OddFilesAreReadThroughOrGiveDefaultsAndAFailedSaveChangesNothing) {
    const std::vector<OddFile> cases = {
        {"a link to a file elsewhere",
         {{Node::File, "dotfiles/orvandale.ini", OldText.c_str(), 0640},
          {Node::Link, "orvandale/telnet.ini", "/dotfiles/orvandale.ini"}},
         "old", true, "dotfiles/orvandale.ini"},
        {"relative links, one to the next",
         {{Node::File, "dotfiles/real.ini", OldText.c_str()},
          {Node::Link, "dotfiles/current.ini", "real.ini"},
          {Node::Link, "orvandale/telnet.ini", "../dotfiles/current.ini"}},
         "old", true, "dotfiles/real.ini"},
        {"a dangling link",
         {{Node::Folder, "dotfiles", "", 0700}, {Node::Link, "orvandale/telnet.ini", "/dotfiles/new.ini"}},
         "<default>", true, "dotfiles/new.ini"},
        {"a link into a folder that is not there", {{Node::Link, "orvandale/telnet.ini", "/gone/new.ini"}},
         "<default>", false, nullptr},
        {"a folder", {{Node::File, "orvandale/telnet.ini/inside", "x"}}, "<default>", false, nullptr},
        {"mode 000", {{Node::File, "orvandale/telnet.ini", OldText.c_str(), 0}}, "<default>", false, nullptr},
        {"a link loop",
         {{Node::Link, "orvandale/telnet.ini", "loop.ini"}, {Node::Link, "orvandale/loop.ini", "telnet.ini"}},
         "<default>", false, nullptr},
        {"a read-only folder",
         {{Node::File, "orvandale/telnet.ini", OldText.c_str()}, {Node::Folder, "orvandale", "", 0500}},
         "old", false, nullptr},
    };
    for (const OddFile& c : cases) {
        SCOPED_TRACE(c.label);
        if (fs::exists(store)) chmod(store.c_str(), 0700);  // the read-only folder's files can go
        fs::remove_all(home);
        fs::create_directories(store);
        chmod(store.c_str(), 0700);
        Build(home, c.tree);
        std::map<std::string, std::string> expected = Snapshot(home);
        if (c.saves) {  // the target's text changes, its mode stays; a new one is 0600
            const std::string old = expected.count(c.target) ? expected[c.target] : "file 0600: ";
            expected[c.target] = old.substr(0, old.find(": ") + 2) + "[S]\nk=new\n";
        }
        const std::string said = AsOrdinaryUser(home, [this] {
            std::string what = Get("S", "k");
            what += Save("S", "k", "new") ? "|saved|" : "|failed|";
            return what + Get("S", "k");
        });
        const std::string readAfter = c.saves ? "new" : c.read;
        EXPECT_EQ(said, std::string(c.read) + "|" + (c.saves ? "saved" : "failed") + "|" + readAfter);
        EXPECT_EQ(Snapshot(home), expected);
    }
    chmod(store.c_str(), 0700);
}

}  // namespace

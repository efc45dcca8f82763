// The private profile store against files in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel.h"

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

// Gives each test its own empty configuration home. `store` and `ini` are the paths where the
// profile calls are expected to put a bare file name; neither exists until a test or a profile
// call creates it.
class Profile : public ::testing::Test {
protected:
    fs::path home, store, ini;
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/orvandale-profile-XXXXXX";
        home = mkdtemp(pattern);
        // Must be set before the first profile call of a test, or the call would not look in the
        // temporary folder.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        store = home / "orvandale";
        ini = store / "telnet.ini";
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(home);
    }
    // Reads a string through a buffer of `size` bytes and checks the returned length against the
    // terminator. A result of "<default>" means that the key was not found.
    std::string Get(const char* section, const char* key, int size = 200) {
        // Filled with a visible character so that a NUL at the returned length can only have been
        // put there by the call.
        std::string buffer(size_t(size), '#');
        const int n = GetPrivateProfileString(section, key, "<default>", buffer.data(), size, "telnet.ini");
        EXPECT_EQ(buffer[size_t(n)], '\0');
        return buffer.substr(0, size_t(n));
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
    EXPECT_TRUE(WritePrivateProfileString("SETTINGS", "fontsize", "20", "telnet.ini"));
    // The whole line is replaced, so the indent and the old spelling of the key go and the
    // caller's spelling takes their place. The CR LF stays, as does the rest of the file.
    EXPECT_EQ(Slurp(ini), Replaced(original, "  FontSize=16\r\n", "fontsize=20\r\n"));
    EXPECT_EQ(GetPrivateProfileInt("Settings", "FontSize", 0, "telnet.ini"), 20);

    // Writing the value a key already has leaves the file as it is.
    const std::string now = Slurp(ini);
    EXPECT_TRUE(WritePrivateProfileString("Settings", "fontsize", "20", "telnet.ini"));
    EXPECT_EQ(Slurp(ini), now);
}

TEST_F(Profile, AddsKeysAndSections) {
    const std::string original = Fixture("untidy.ini");
    Put(ini, original);
    // After the section's last line, in that line's line-end style, before the blank line.
    EXPECT_TRUE(WritePrivateProfileString("hosts", "host3", "gamma", "telnet.ini"));
    std::string expected = Replaced(original, "beta.example:2323\r\n", "beta.example:2323\r\nhost3=gamma\r\n");
    EXPECT_EQ(Slurp(ini), expected);
    // The last line had no line end: it gets one.
    EXPECT_TRUE(WritePrivateProfileString("EMPTY", "extra", "1", "telnet.ini"));
    // The new key follows at the end of the file. The first line feed here is the one added to the
    // old last line.
    expected += "\nextra=1\n";
    EXPECT_EQ(Slurp(ini), expected);
    EXPECT_TRUE(WritePrivateProfileString("New", "key", "value", "telnet.ini"));
    // An unknown section is appended at the end of the file, with its name and key spelt as the
    // caller gave them.
    expected += "[New]\nkey=value\n";
    EXPECT_EQ(Slurp(ini), expected);
    EXPECT_EQ(Get("new", "KEY"), "value");
    EXPECT_EQ(Get("empty", "last"), "no newline at the end");
}

TEST_F(Profile, CreatesTheFolderAndFileOnTheFirstWrite) {
    EXPECT_TRUE(WritePrivateProfileString("hosts", "host1", "alpha", "telnet.ini"));
    EXPECT_EQ(Slurp(ini), "[hosts]\nhost1=alpha\n");
    // A name with a directory is used as given.
    const fs::path elsewhere = home / "other.ini";
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", elsewhere.c_str()));
    EXPECT_EQ(Slurp(elsewhere), "[S]\nk=v\n");
    char buffer[8];
    // Reads back through the same full path with both names in the other case; the result is 1 for
    // the single character "v".
    EXPECT_EQ(GetPrivateProfileString("s", "K", "", buffer, 8, elsewhere.c_str()), 1);
}

TEST_F(Profile, NullValueDeletesAKeyAndNullKeyASection) {
    const std::string original = Fixture("untidy.ini");
    Put(ini, original);
    EXPECT_TRUE(WritePrivateProfileString("Hosts", "HOST1", nullptr, "telnet.ini"));
    // The line goes together with its CR LF, so no blank line is left in its place.
    std::string expected = Replaced(original, "host1=alpha.example\r\n", "");
    EXPECT_EQ(Slurp(ini), expected);
    // Deleting a key that is not there succeeds and changes nothing.
    EXPECT_TRUE(WritePrivateProfileString("Hosts", "nothing", nullptr, "telnet.ini"));
    EXPECT_EQ(Slurp(ini), expected);
    EXPECT_TRUE(WritePrivateProfileString("hosts", nullptr, nullptr, "telnet.ini"));
    // The section goes as a whole: header, remaining key and the blank line after it. It starts
    // from `expected`, as host1 was deleted above.
    EXPECT_EQ(Slurp(ini), Replaced(expected, "[hosts]\r\nhost2 = beta.example:2323\r\n\r\n", ""));
}

TEST_F(Profile, ValuesCannotBreakTheFileApart) {
    Put(ini, Fixture("untidy.ini"));
    // The value is cut at its first line break, so the text after it never becomes a section or
    // key of its own.
    EXPECT_TRUE(WritePrivateProfileString("hosts", "host1", "evil\n[Settings]\nfont=Injected", "telnet.ini"));
    EXPECT_EQ(Get("hosts", "host1"), "evil");
    EXPECT_EQ(Get("Settings", "font"), "Courier New");
}

TEST_F(Profile, LongLinesAndJunkSurviveAWrite) {
    // Lines of 100000 and 70000 characters would show any fixed line buffer. The tail has a NUL, a
    // byte above 127, stray carriage returns and an equals sign without a key; its length of 6 is
    // given because the NUL would otherwise end the string.
    const std::string junk = Fixture("untidy.ini") + "\n" + std::string(100000, 'x') + "\n[Big]\nlong=" +
                             std::string(70000, 'y') + "\r\n" + std::string("\0\xff\r\r=\n", 6);
    Put(ini, junk);
    // The stored value has 70000 characters; a buffer of 80 gets the first 79.
    EXPECT_EQ(Get("Big", "long", 80), std::string(79, 'y'));
    EXPECT_TRUE(WritePrivateProfileString("Settings", "wrap", "1", "telnet.ini"));
    // The key lands after the last line of the Settings section, far ahead of the long lines,
    // which must come through byte for byte.
    EXPECT_EQ(Slurp(ini), Replaced(junk, " binary\n", " binary\nwrap=1\n"));
}

// Two instances write different keys at the same moment while a third reads:
// no write is lost and the reader never meets a partial file.
TEST_F(Profile, ConcurrentWritersLoseNothing) {
    Put(ini, "[Race]\nsentinel=still here\n");
    constexpr int Writes = 60;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        // The writers are separate processes, so a lock held inside one process would not be
        // enough to pass.
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            for (int i = 0; i < Writes; ++i) {
                // Each pass adds a new key of its own and rewrites one counter. A lost update
                // therefore shows as a missing key, and a stale one as a counter that is too low.
                const std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
                const std::string counter = "count" + std::to_string(w);
                if (!WritePrivateProfileString("Race", key.c_str(), key.c_str(), "telnet.ini") ||
                    !WritePrivateProfileString("Race", counter.c_str(), std::to_string(i).c_str(), "telnet.ini"))
                    _exit(1);
            }
            // The child leaves by _exit so that it never returns into the test framework or runs
            // TearDown, which would delete the folder the others still use.
            _exit(0);
        }
    }
    int torn = 0;
    for (int running = 2; running > 0;) {
        // The sentinel is in the file before the forks and no writer touches it, so any other
        // answer means that the reader met an incomplete file.
        if (Get("Race", "sentinel") != "still here") ++torn;
        running = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs. A finished child gives its pid
        // once and -1 after that, and neither counts, so the loop ends when both are done.
        for (pid_t pid : writers) running += waitpid(pid, nullptr, WNOHANG) == 0;
    }
    for (pid_t pid : writers) waitpid(pid, nullptr, 0);
    EXPECT_EQ(torn, 0);
    for (int w = 0; w < 2; ++w) {
        // The last pass writes 59. The default of -1 is a value no writer stores, so a missing
        // counter cannot pass.
        EXPECT_EQ(GetPrivateProfileInt("Race", ("count" + std::to_string(w)).c_str(), -1, "telnet.ini"), Writes - 1);
        for (int i = 0; i < Writes; ++i) {
            const std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
            EXPECT_EQ(Get("Race", key.c_str()), key);
        }
    }
    int files = 0;
    // The lock file may stay behind and is not counted, which leaves the profile itself as the one
    // expected file.
    for (const auto& entry : fs::directory_iterator(store)) files += entry.path().filename() != "telnet.ini.lock";
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

}  // namespace

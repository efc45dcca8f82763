// Further instances and libraries: WinExec splits its command line as the C
// run-time does and starts the program itself, so no host text is interpreted;
// the headless backend records the argument vector instead of starting it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_net.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace {

using Words = std::vector<std::string>;

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override { headless::Reset(); }  // launches recorded, none so far
    void TearDown() override { headless::Reset(); }
};

TEST_F(LaunchTest, CommandLineSplitsIntoWordsAndNothingIsInterpreted) {
    struct Case {
        const char* label;
        const char* commandLine;
        Words words;
    };
    const Case cases[] = {
        {"host", "/opt/orvandale host.example", {"/opt/orvandale", "host.example"}},
        {"host and port", "/p host.example 2323", {"/p", "host.example", "2323"}},
        {"blanks and tabs", "  /p \t a   b\t", {"/p", "a", "b"}},
        {"a quoted host with a blank", "/p \"my host\" 23", {"/p", "my host", "23"}},
        {"quotes inside a word", "/p a\"b c\"d", {"/p", "ab cd"}},
        {"an empty quoted word", "/p \"\" x", {"/p", "", "x"}},
        {"a quote left open", "/p \"a  b", {"/p", "a  b"}},
        {"a doubled quote inside quotes", "/p \"a\"\"b\"", {"/p", "a\"b"}},
        {"backslashes not before a quote", "/p a\\\\b c\\", {"/p", "a\\\\b", "c\\"}},
        {"an escaped quote", "/p a\\\"b", {"/p", "a\"b"}},
        {"two backslashes, then a quote", "/p \"a\\\\\" b", {"/p", "a\\", "b"}},
        {"three backslashes, then a quote", "/p a\\\\\\\"b", {"/p", "a\\\"b"}},
        {"a quoted program path", "\"/opt/my apps/orvandale\" host", {"/opt/my apps/orvandale", "host"}},
        {"a shell command after ;", "/p ;rm -rf ~", {"/p", ";rm", "-rf", "~"}},
        {"command substitution", "/p $(id) `id`", {"/p", "$(id)", "`id`"}},
        {"pipes, redirections, globs", "/p a|b>c&&d * ~/x", {"/p", "a|b>c&&d", "*", "~/x"}},
        {"quoted metacharacters", "/p \"host; reboot\"", {"/p", "host; reboot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = headless::Launches().size();
        EXPECT_EQ(WinExec(c.commandLine, SW_SHOWNORMAL), 33u);
        ASSERT_EQ(headless::Launches().size(), before + 1);
        EXPECT_EQ(headless::Launches().back(), c.words);
    }
}

TEST_F(LaunchTest, RealStartsReportTheOutcome) {
    struct Case {
        const char* commandLine;
        UINT result;
    };
    const Case cases[] = {
        {"true --found-on-the-path", 33},
        {"/no/such/program", 2},
        {"/", 5},  // a directory cannot be run
        {"", 2},
        {" \t ", 2},
    };
    headless::RecordLaunches(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(WinExec(c.commandLine, SW_SHOWNORMAL), c.result);
    }
    headless::RecordLaunches(true);
    EXPECT_TRUE(headless::Launches().empty());
}

TEST_F(LaunchTest, ModuleFileNameIsTheRunningProgram) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char path[1024];
    EXPECT_EQ(GetModuleFileName(nullptr, path, sizeof path), int(self.size()));
    EXPECT_EQ(path, self);
    char cut[5];
    EXPECT_EQ(GetModuleFileName(nullptr, cut, sizeof cut), 4);
    EXPECT_EQ(std::string(cut), self.substr(0, 4));
}

TEST_F(LaunchTest, NoLibraryLoads) {
    for (const char* name : {"ctl3dv2.dll", "ctl3d.dll", "libc.so.6"}) {
        SCOPED_TRACE(name);
        HINSTANCE library = LoadLibrary(name);
        EXPECT_LT(reinterpret_cast<uintptr_t>(library), 32u);
        EXPECT_EQ(GetProcAddress(library, "Ctl3dRegister"), nullptr);
    }
}

}  // namespace

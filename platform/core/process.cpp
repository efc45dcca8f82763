// Processes and libraries: WinExec splits its command line and starts the
// program directly (never through a shell, so no text in it runs a command),
// GetModuleFileName reads /proc/self/exe, and no library can be loaded, so the
// optional libraries of the original platform are simply absent.
#include "platform/core/process.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/kernel.h"

namespace {

constexpr UINT Started = 33;
constexpr UINT OutOfMemory = 0;
constexpr UINT FileNotFound = 2;
constexpr UINT PathNotFound = 3;
constexpr UINT AccessDenied = 5;
constexpr UINT NotAProgram = 11;

struct SpawnResult {
    int code;
    UINT result;
};
constexpr SpawnResult spawnResults[] = {
    {G_SPAWN_ERROR_NOENT, FileNotFound},   {G_SPAWN_ERROR_NOTDIR, PathNotFound},
    {G_SPAWN_ERROR_NAMETOOLONG, PathNotFound}, {G_SPAWN_ERROR_LOOP, PathNotFound},
    {G_SPAWN_ERROR_ACCES, AccessDenied},   {G_SPAWN_ERROR_PERM, AccessDenied},
    {G_SPAWN_ERROR_NOEXEC, NotAProgram},   {G_SPAWN_ERROR_ISDIR, NotAProgram},
    {G_SPAWN_ERROR_LIBBAD, NotAProgram},   {G_SPAWN_ERROR_INVAL, NotAProgram},
    {G_SPAWN_ERROR_TOO_BIG, NotAProgram},  {G_SPAWN_ERROR_NOMEM, OutOfMemory},
};

UINT SpawnFailure(const GError* error) {
    if (error && error->domain == G_SPAWN_ERROR)
        for (const SpawnResult& entry : spawnResults)
            if (entry.code == error->code) return entry.result;
    return FileNotFound;
}

struct ProcessLayer {
    core::LaunchHook launchHook = nullptr;
};
ProcessLayer processLayer;

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The program's name: quotes group and are dropped, backslashes are literal.
std::string ReadProgramWord(const char*& p) {
    std::string word;
    bool quoted = false;
    for (; *p && (quoted || !Blank(*p)); ++p) {
        if (*p == '"')
            quoted = !quoted;
        else
            word += *p;
    }
    return word;
}

std::string ReadArgumentWord(const char*& p) {
    std::string word;
    bool quoted = false;
    for (;;) {
        size_t backslashes = 0;
        while (*p == '\\') {
            ++p;
            ++backslashes;
        }
        if (*p == '"') {
            word.append(backslashes / 2, '\\');
            if (backslashes % 2) {  // an escaped quote
                word += '"';
                ++p;
            } else if (quoted && p[1] == '"') {  // a doubled quote inside quotes
                word += '"';
                p += 2;
            } else {
                quoted = !quoted;
                ++p;
            }
            continue;
        }
        word.append(backslashes, '\\');
        if (!*p || (!quoted && Blank(*p))) return word;
        word += *p++;
    }
}

// Splits a command line as the C run-time does: blanks and tabs separate words,
// double quotes group, 2n backslashes before a quote give n backslashes and the
// quote groups, 2n+1 give n backslashes and a literal quote, a doubled quote
// inside quotes gives one quote; other backslashes are literal. The first word,
// the program, knows no backslash rules: quotes group, nothing else.
std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> words;
    if (!commandLine) return words;
    const char* p = commandLine;
    while (Blank(*p)) ++p;
    if (!*p) return words;
    words.push_back(ReadProgramWord(p));
    for (;;) {
        while (Blank(*p)) ++p;
        if (!*p) return words;
        words.push_back(ReadArgumentWord(p));
    }
}

// Starts the program named by the first word directly (searching PATH for a
// name without a slash), never through a shell; the child inherits only the
// standard input, output and error.
UINT StartProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child; descriptors other
    // than the standard three are not inherited.
    GError* error = nullptr;
    if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error))
        return Started;
    const UINT result = SpawnFailure(error);
    g_clear_error(&error);
    return result;
}

}  // namespace

void core::SetLaunchHook(LaunchHook hook) { processLayer.launchHook = hook; }

UINT WinExec(const char* commandLine, int) {
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (arguments.empty() || arguments[0].empty()) return FileNotFound;
    return processLayer.launchHook ? processLayer.launchHook(arguments) : StartProgram(arguments);
}

int GetModuleFileName(HINSTANCE, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::array<char, 4096> path;
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size()) {
        buffer[0] = '\0';
        return 0;
    }
    const size_t count = std::min(size_t(length), size_t(size) - 1);
    std::memcpy(buffer, path.data(), count);
    buffer[count] = '\0';
    return int(count);
}

HINSTANCE LoadLibrary(const char*) { return nullptr; }

FARPROC GetProcAddress(HINSTANCE, const char*) { return nullptr; }

void FreeLibrary(HINSTANCE) {}

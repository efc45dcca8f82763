// libFuzzer target of the command line: the input is split at zero bytes into
// one to four arguments after the program's name, each in a heap block of its
// own exact size, so AddressSanitizer sees any read past an argument. After
// ParseCommandLine:
//   - the host is a terminated text inside its buffer, and the fields of the
//     connection record that the command line does not own are untouched;
//   - a host and port it accepted parse back to themselves from the one
//     argument "host:port", where that fits an argument and the host is a plain
//     name or address: no colon, none of the characters of the bracket and URL
//     forms ([ ] @ /), no leading '-' of an option.
// These hold whatever forms of arguments the parser accepts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/hosts.h"
#include "platform/headless.h"

namespace {

constexpr size_t MostArguments = 4;
constexpr size_t ArgumentRoom = 99;  // characters that the host buffers hold
constexpr int GoOnAndConnect = 1;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "command line fuzzer: invariant broken: %s (%s)\n", what, detail.c_str());
    std::abort();
}

void Require(bool holds, const char* what, const std::string& detail = "") {
    if (!holds) Fail(what, detail);
}

// Arguments in blocks of their exact size; argv keeps the program's name first.
struct Arguments {
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<const char*> argv;
    void Add(const char* text, size_t length) {
        blocks.push_back(std::make_unique<char[]>(length + 1));
        std::memcpy(blocks.back().get(), text, length);
        blocks.back()[length] = '\0';
        argv.push_back(blocks.back().get());
    }
    int Parse() const { return ParseCommandLine(int(argv.size()), argv.data()); }
};

Arguments Split(const uint8_t* data, size_t size) {
    Arguments arguments;
    arguments.Add("orvandale", 9);
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size && arguments.argv.size() <= MostArguments; ++i)
        if (i == size || data[i] == 0) {
            arguments.Add(text + start, i - start);
            start = i + 1;
        }
    return arguments;
}

// The record as a fresh process has it, with marks in the fields the command line does not own.
constexpr SOCKET MarkSocket = SOCKET(12345);
const HWND MarkWindow = reinterpret_cast<HWND>(uintptr_t(0x5a5a));

void Fresh() {
    connection = {};
    connection.socket = MarkSocket;
    connection.notifyWindow = MarkWindow;
}

void CheckRecord() {
    Require(std::memchr(connection.host, 0, sizeof connection.host) != nullptr, "host terminated in its buffer");
    Require(connection.socket == MarkSocket && connection.notifyWindow == MarkWindow && !connection.readsHeld &&
                connection.pendingOutput.empty(),
            "only host and port written");
}

void CheckRoundTrip() {
    const std::string host = connection.host;
    const uint16_t port = connection.port;
    const std::string form = host + ":" + std::to_string(port);
    if (host.empty() || host[0] == '-' || host.find_first_of(":[]@/") != std::string::npos ||
        form.size() > ArgumentRoom)
        return;
    Fresh();
    Arguments again;
    again.Add("orvandale", 9);
    again.Add(form.c_str(), form.size());
    Require(again.Parse() == GoOnAndConnect, "host:port of an accepted host is accepted", form);
    CheckRecord();
    Require(connection.host == host && connection.port == port, "host:port parses back to itself", form);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless::Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Arguments arguments = Split(data, size);
    Fresh();
    const int result = arguments.Parse();
    CheckRecord();
    if (result == GoOnAndConnect) CheckRoundTrip();
    return 0;
}

// A loopback host for floods: it accepts one connection on 127.0.0.1, sends N
// lines, closes its side and waits for the client to close, then reports on
// standard error how long the client took to take everything.
//
//   flood_host [--port P] [--lines N] [--kind plain|attributes|region]
//
// The port (0 by default: any free one) is printed on the first line of output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/loopback_listener.h"

namespace {

std::string PlainLine(long n) {
    char text[96];
    std::snprintf(text, sizeof text, "line %07ld: the quick brown fox jumps over the lazy dog 0123456789\r\n", n);
    return text;
}

std::string AttributeLine(long n) {
    char text[192];
    std::snprintf(text, sizeof text,
                  "\x1b[1mline %07ld\x1b[0m: normal text \x1b[7m reverse field \x1b[0m more \x1b[1mbold\x1b[0m "
                  "text\x1b" "7\x1b[1;70H\x1b[7m%07ld\x1b[0m\x1b" "8\r\n",
                  n, n);
    return text;
}

struct Kind {
    const char* name;
    const char* prefix;  // sent once before the lines
    std::string (*line)(long n);
};
constexpr Kind kinds[] = {
    {"plain", "", PlainLine},
    {"attributes", "", AttributeLine},
    {"region", "\x1b[5;20r", PlainLine},
};

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    long lines = 100000;
    const Kind* kind = &kinds[0];
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) {
            lines = std::atol(argv[++i]);
        } else if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
            const char* name = argv[++i];
            kind = nullptr;
            for (const Kind& k : kinds)
                if (!std::strcmp(k.name, name)) kind = &k;
            if (!kind) {
                std::fprintf(stderr, "flood_host: unknown kind %s\n", name);
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--port P] [--lines N] [--kind plain|attributes|region]\n", argv[0]);
            return 2;
        }
    }

    uint16_t chosen = 0;
    int listener = ListenOnLoopback(uint16_t(port), 1, &chosen);
    if (listener < 0) {
        std::perror("flood_host: cannot listen");
        return 1;
    }
    std::printf("%d\n", chosen);
    std::fflush(stdout);

    int client = accept(listener, nullptr, nullptr);
    close(listener);
    if (client < 0) {
        std::perror("flood_host: accept");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string block = kind->prefix;
    size_t bytes = 0;
    bool sending = true;
    for (long n = 1; n <= lines && sending; ++n) {
        block += kind->line(n);
        if (block.size() >= 65536 || n == lines) {
            sending = SendAll(client, block);
            bytes += block.size();
            block.clear();
        }
    }
    const double sent = Seconds(start);
    shutdown(client, SHUT_WR);
    char sink[4096];
    while (recv(client, sink, sizeof sink, 0) > 0) {
    }
    const double closed = Seconds(start);
    close(client);
    std::fprintf(stderr, "flood_host: %ld %s lines, %zu bytes; all sent after %.3f s, client closed after %.3f s (%.1f MB/s, %.0f lines/s)\n",
                 lines, kind->name, bytes, sent, closed, double(bytes) / closed / 1e6, double(lines) / closed);
    return sending ? 0 : 1;
}

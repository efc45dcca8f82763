// A loopback host for floods: it accepts one connection on 127.0.0.1, sends N
// lines, closes its side and waits for the client to close, then reports on
// standard error how long the client took to take everything.
//
//   flood_host [--port P] [--lines N] [--kind plain|attributes|region]
//   flood_host [--port P] --hold SECONDS [--kind requests|identify]
//
// With --hold it is a host that asks and does not read: for that many seconds
// it sends Telnet option requests (IAC DO o) or identify requests (ESC Z) as
// fast as the connection takes them and reads nothing; then it closes its side,
// reads every answer until the client closes, and reports how many came.
// The port (0 by default: any free one) is printed on the first line of output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

std::string OptionRequests(long n) {
    std::string requests;
    for (long i = 0; i < 32; ++i) requests += {char(0xFF), char(0xFD), char((n * 32 + i) % 256)};
    return requests;
}

std::string IdentifyRequests(long) {
    std::string requests;
    for (int i = 0; i < 32; ++i) requests += "\x1b" "Z";
    return requests;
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
    {"requests", "", OptionRequests},
    {"identify", "", IdentifyRequests},
};

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

// Sends what the connection takes for `seconds` without reading; the bytes sent.
size_t FloodWithoutReading(int client, const Kind& kind, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    std::string block;
    size_t sent = 0, offset = 0;
    for (long next = 0; Seconds(start) < seconds;) {
        if (offset == block.size()) {
            block.clear();
            offset = 0;
            while (block.size() < 65536) block += kind.line(next++);
        }
        pollfd p{client, POLLOUT, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = send(client, block.data() + offset, block.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) break;
        if (n > 0) {
            offset += size_t(n);
            sent += size_t(n);
        }
    }
    return sent;
}

int Hostile(int client, const Kind& kind, double seconds) {
    const size_t sent = FloodWithoutReading(client, kind, seconds);
    shutdown(client, SHUT_WR);
    size_t answered = 0;
    char sink[65536];
    for (ssize_t n; (n = recv(client, sink, sizeof sink, 0)) > 0;) answered += size_t(n);
    close(client);
    std::fprintf(stderr, "flood_host: %s for %.0f s without reading: %zu bytes of requests sent, %zu bytes of answers read after\n",
                 kind.name, seconds, sent, answered);
    return 0;
}

int main(int argc, char** argv) {
    int port = 0;
    long lines = 100000;
    double hold = 0;
    const Kind* kind = &kinds[0];
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) {
            lines = std::atol(argv[++i]);
        } else if (!std::strcmp(argv[i], "--hold") && i + 1 < argc) {
            hold = std::atof(argv[++i]);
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
            std::fprintf(stderr,
                         "usage: %s [--port P] [--lines N | --hold SECONDS] [--kind plain|attributes|region|requests|identify]\n",
                         argv[0]);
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
    if (hold > 0) return Hostile(client, *kind, hold);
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

// A loopback host for floods: it accepts one connection on 127.0.0.1, offers
// to echo and to suppress go-ahead (IAC WILL ECHO, IAC WILL SGA, so a client in
// line mode switches to character mode), sends N lines, and reports on
// standard error how long the client took to take everything.
//
//   flood_host [--port P] [--lines N] [--kind K] [--identify]
//   flood_host [--port P] --hold SECONDS [--kind requests|identify]
//
// Kinds: plain, light, heavy, attributes, region (see bench/README.md).
// Without --identify the host then closes its side and waits for the client to
// close. With --identify it ends the flood with ESC Z and times the client's
// reply (ESC [ ? ... c), which a terminal sends only once it has taken every
// line before it; it then prints the monotonic clock (CLOCK_MONOTONIC, seconds)
// of the accept and of the reply and stays connected until it is stopped, so
// the caller can read the client's memory before it goes.
//
// With --hold it is a host that asks and does not read: for that many seconds
// it sends Telnet option requests (IAC DO o) or identify requests (ESC Z) as
// fast as the connection takes them and reads nothing; then it closes its side,
// reads every answer until the client closes, and reports how many came.
//
// The port (0 by default: any free one) is printed on the first line of output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/flood_lines.h"
#include "tools/loopback_listener.h"

namespace {

constexpr char Negotiation[] = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA
constexpr char Identify[] = "\x1b" "Z";
constexpr size_t BlockBytes = 65536;  // lines gathered before a send

double Monotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Reads what the client sends until it closes; the bytes read.
size_t ReadUntilClosed(int fd) {
    size_t total = 0;
    char sink[65536];
    for (ssize_t n; (n = recv(fd, sink, sizeof sink, 0)) > 0;) total += size_t(n);
    return total;
}

// Reads until the client's reply to ESC Z (ESC [ ? ... c) has arrived; Telnet
// commands and anything else before it are skipped. False when the client goes.
bool AwaitIdentifyReply(int fd) {
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
        const size_t start = seen.find("\x1b[?");
        if (start != std::string::npos && seen.find('c', start) != std::string::npos) return true;
    }
}

// The requests of a host that asks and does not read, 32 at a time.
std::string OptionRequests(long n) {
    std::string requests;
    for (long i = 0; i < 32; ++i) requests += {char(0xFF), char(0xFD), char((n * 32 + i) % 256)};
    return requests;
}

std::string IdentifyRequests(long) {
    std::string requests;
    for (int i = 0; i < 32; ++i) requests += Identify;
    return requests;
}

constexpr FloodKind holdKinds[] = {
    {"requests", "", OptionRequests},
    {"identify", "", IdentifyRequests},
};

// Sends what the connection takes for `seconds` without reading; the bytes sent.
size_t FloodWithoutReading(int client, const FloodKind& kind, double seconds) {
    const double start = Monotonic();
    std::string block;
    size_t sent = 0, offset = 0;
    for (long next = 0; Monotonic() - start < seconds;) {
        if (offset == block.size()) {
            block.clear();
            offset = 0;
            while (block.size() < BlockBytes) block += kind.line(next++);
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

int Hostile(int client, const FloodKind& kind, double seconds) {
    const size_t sent = FloodWithoutReading(client, kind, seconds);
    shutdown(client, SHUT_WR);
    const size_t answered = ReadUntilClosed(client);
    close(client);
    std::fprintf(stderr, "flood_host: %s for %.0f s without reading: %zu bytes of requests sent, %zu bytes of answers read after\n",
                 kind.name, seconds, sent, answered);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    long lines = 100000;
    bool identify = false;
    double hold = 0;
    const char* kindName = "plain";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--lines") && i + 1 < argc) {
            lines = std::atol(argv[++i]);
        } else if (!std::strcmp(argv[i], "--identify")) {
            identify = true;
        } else if (!std::strcmp(argv[i], "--hold") && i + 1 < argc) {
            hold = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
            kindName = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--port P] [--lines N] [--kind plain|light|heavy|attributes|region] [--identify]\n"
                         "       %s [--port P] --hold SECONDS [--kind requests|identify]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    if (hold > 0 && !std::strcmp(kindName, "plain")) kindName = "requests";  // each mode's default kind
    const FloodKind* kind = hold > 0 ? FindFloodKind(kindName, holdKinds) : FindFloodKind(kindName);
    if (!kind) {
        std::fprintf(stderr, "flood_host: unknown kind %s\n", kindName);
        return 2;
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
    const double start = Monotonic();
    std::string block = std::string(Negotiation) + kind->prefix;
    size_t bytes = 0;
    bool sending = true;
    for (long n = 1; n <= lines && sending; ++n) {
        block += kind->line(n);
        if (block.size() >= BlockBytes) {
            sending = SendAll(client, block);
            bytes += block.size();
            block.clear();
        }
    }
    if (identify) block += Identify;
    if (sending && !block.empty()) {
        sending = SendAll(client, block);
        bytes += block.size();
    }
    const double sent = Monotonic() - start;
    if (identify) {
        if (!sending || !AwaitIdentifyReply(client)) {
            std::fprintf(stderr, "flood_host: the client went before it answered ESC Z\n");
            return 1;
        }
        const double replied = Monotonic();
        const double taken = replied - start;
        std::fprintf(stderr, "flood_host: %ld %s lines, %zu bytes; all sent after %.3f s, answered after %.3f s (%.1f MB/s, %.0f lines/s)\n",
                     lines, kind->name, bytes, sent, taken, double(bytes) / taken / 1e6, double(lines) / taken);
        std::printf("accepted %.6f replied %.6f\n", start, replied);
        std::fflush(stdout);
        ReadUntilClosed(client);
        close(client);
        return 0;
    }
    shutdown(client, SHUT_WR);
    ReadUntilClosed(client);
    const double closed = Monotonic() - start;
    close(client);
    std::fprintf(stderr, "flood_host: %ld %s lines, %zu bytes; all sent after %.3f s, client closed after %.3f s (%.1f MB/s, %.0f lines/s)\n",
                 lines, kind->name, bytes, sent, closed, double(bytes) / closed / 1e6, double(lines) / closed);
    return sending ? 0 : 1;
}

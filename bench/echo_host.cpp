// A loopback host for the keystroke-to-glyph latency of bench/latency_probe:
// it accepts one connection on 127.0.0.1, offers to echo and to suppress
// go-ahead (IAC WILL ECHO, IAC WILL SGA), clears the screen, keeps rows 2 to 24
// as the scroll region with the cursor on row 24, prints "accepted" and echoes
// every printable byte it receives at row 1, column 70 (ESC 7, ESC [1;70H, the
// byte, ESC 8), so the glyph lands on the same cell whatever else the screen does.
//
//   echo_host [--port P] [--stream LINES_PER_SECOND] [--delay-every-second MS]
//
// With --stream, once it has received a '.' it sends plain lines at that rate
// into the scroll region until the client goes, the echoes joining the stream
// as they come. With --delay-every-second, of the printable bytes after the '.'
// the second, fourth and so on are echoed that many milliseconds late: a check
// that the probe sees the echo and not something else.
//
// The port (0 by default: any free one) is printed on the first line of output.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "bench/flood_lines.h"
#include "tools/loopback_listener.h"

namespace {

constexpr char Setup[] = "\xff\xfb\x01\xff\xfb\x03"  // IAC WILL ECHO, IAC WILL SGA
                         "\x1b[H\x1b[2J\x1b[2;24r\x1b[24;1H";
constexpr unsigned char IAC = 0xFF, SB = 0xFA, SE = 0xF0, WILL = 0xFB, DONT = 0xFE;
constexpr char StreamStart = '.';

double Monotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string Echo(char c) { return std::string("\x1b" "7\x1b[1;70H") + c + "\x1b" "8"; }

// The client's bytes less its Telnet commands.
struct TelnetReader {
    enum class State { Data, Command, Option, Subnegotiation, SubnegotiationIac } state = State::Data;

    bool Take(unsigned char b) {  // true when b is data
        switch (state) {
            case State::Data:
                if (b != IAC) return true;
                state = State::Command;
                return false;
            case State::Command:
                if (b == IAC) {
                    state = State::Data;
                    return true;
                }
                state = b == SB ? State::Subnegotiation : (b >= WILL && b <= DONT) ? State::Option : State::Data;
                return false;
            case State::Option: state = State::Data; return false;
            case State::Subnegotiation:
                if (b == IAC) state = State::SubnegotiationIac;
                return false;
            case State::SubnegotiationIac:
                state = b == SE ? State::Data : State::Subnegotiation;
                return false;
        }
        return false;
    }
};

struct DelayedEcho {
    double due;
    char c;
};

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    double rate = 0, delay = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--stream") && i + 1 < argc) {
            rate = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--delay-every-second") && i + 1 < argc) {
            delay = std::atof(argv[++i]) / 1000;
        } else {
            std::fprintf(stderr, "usage: %s [--port P] [--stream LINES_PER_SECOND] [--delay-every-second MS]\n", argv[0]);
            return 2;
        }
    }
    uint16_t chosen = 0;
    const int listener = ListenOnLoopback(uint16_t(port), 1, &chosen);
    if (listener < 0) {
        std::perror("echo_host: cannot listen");
        return 1;
    }
    std::printf("%d\n", chosen);
    std::fflush(stdout);
    const int client = accept(listener, nullptr, nullptr);
    close(listener);
    if (client < 0) {
        std::perror("echo_host: accept");
        return 1;
    }
    // Each echo leaves at once: Nagle's wait for the client's delayed ACK would
    // add up to 40 ms to the echoes that follow a line of the stream.
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string out = Setup;
    TelnetReader reader;
    std::deque<DelayedEcho> delayed;
    bool streaming = false, announced = false;
    double streamStart = 0;
    long linesSent = 0, counted = 0;
    for (;;) {
        const double now = Monotonic();
        while (!delayed.empty() && delayed.front().due <= now) {
            out += Echo(delayed.front().c);
            delayed.pop_front();
        }
        if (streaming)
            for (const long due = long((now - streamStart) * rate); linesSent < due;) out += PlainLine(++linesSent);
        while (!out.empty()) {
            const ssize_t n = send(client, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN) break;
            if (n <= 0) return 0;
            out.erase(0, size_t(n));
        }
        if (!announced && out.empty()) {  // the screen is set up: the probe may start
            std::printf("accepted\n");
            std::fflush(stdout);
            announced = true;
        }
        // Wake for the next line, the next delayed echo, the client's bytes, or room to send.
        double wake = 0.1;
        if (streaming) wake = std::min(wake, (double(linesSent + 1) / rate + streamStart) - now);
        if (!delayed.empty()) wake = std::min(wake, delayed.front().due - now);
        const timespec timeout{0, long(std::max(wake, 0.0) * 1e9)};
        pollfd p{client, short(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
        if (ppoll(&p, 1, &timeout, nullptr) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        unsigned char buffer[4096];
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char b = buffer[i];
            if (!reader.Take(b) || b < 0x20 || b > 0x7E) continue;
            if (b == StreamStart && !streaming && counted == 0) {
                streaming = rate > 0;
                streamStart = Monotonic();
                counted = 1;  // the keys measured come after it
                out += Echo(char(b));
                continue;
            }
            const bool late = delay > 0 && counted > 0 && counted++ % 2 == 0;
            if (late)
                delayed.push_back({Monotonic() + delay, char(b)});
            else
                out += Echo(char(b));
        }
    }
}

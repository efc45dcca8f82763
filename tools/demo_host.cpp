// A small Telnet host on loopback that shows what the terminal does: the banner,
// bold and reverse text, the line-drawing set, a scroll region and an echo
// prompt. No shell and no login: it only talks.
//
//   orvandale-demo-host [--port N] [--once]
//
// With --port 0 it picks a free port and prints it on the first line of its output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/loopback_listener.h"

namespace {

constexpr unsigned char IAC = 255, DO = 253, SB = 250, SE = 240, TTYPE = 24;

std::string Csi(const std::string& body) { return "\x1b[" + body; }

// Reads one byte, skipping Telnet commands; -1 when the client is gone.
int ReadByte(int fd, std::string* terminalType) {
    for (;;) {
        unsigned char b;
        if (recv(fd, &b, 1, 0) != 1) return -1;
        if (b != IAC) return b;
        unsigned char command;
        if (recv(fd, &command, 1, 0) != 1) return -1;
        // A doubled IAC stands for the data byte 255.
        if (command == IAC) return IAC;
        if (command == SB) {
            std::string sub;
            unsigned char c, last = 0;
            // The IAC before SE is already in `sub` when SE ends the loop, so the name below is
            // cut by three: two leading bytes and that IAC. For 24 0 V T IAC the size is 5 and
            // substr(2, 2) gives "VT".
            while (recv(fd, &c, 1, 0) == 1) {
                if (last == IAC && c == SE) break;
                sub += char(c);
                last = c;
            }
            if (sub.size() > 2 && (unsigned char)sub[0] == TTYPE && sub[1] == 0)
                *terminalType = sub.substr(2, sub.size() - 3);
        } else if (command >= 251) {
            // 251 to 254 (WILL, WONT, DO, DONT) carry one option byte, which is read and dropped
            // so it is not taken for typing. The host does not answer them. Lower commands have no
            // operand, and the loop simply goes on.
            unsigned char option;
            if (recv(fd, &option, 1, 0) != 1) return -1;
        }
    }
}

void ShowDemo(int fd) {
    std::string s;
    s += Csi("H") + Csi("2J");
    s += "  " + Csi("1m") + "Orvandale demo host" + Csi("0m") + " -- a loopback Telnet host for trying the terminal\r\n\r\n";
    s += "  Normal text, " + Csi("1m") + "bold text" + Csi("0m") + " and " + Csi("7m") + "reverse video" + Csi("0m") +
         ".\r\n\r\n";
    // A box in the line-drawing set, which G1 holds and SO selects; SI returns to text.
    const std::string so = "\x0e", si = "\x0f";
    const std::string bar = so + "x" + si, rule = std::string(28, 'q');
    s += "  " + so + "l" + rule + "n" + std::string(10, 'q') + "k" + si + "\r\n";
    s += "  " + bar + " line-drawing characters  " + bar + " through  " + bar + "\r\n";
    s += "  " + so + "t" + rule + "n" + std::string(10, 'q') + "u" + si + "\r\n";
    s += "  " + bar + " corners, tees, a cross   " + bar + " SO / SI  " + bar + "\r\n";
    s += "  " + so + "m" + rule + "n" + std::string(10, 'q') + "j" + si + "\r\n\r\n";
    auto command = [](const char* name, const char* what) {
        // Pads the name to ten columns: "demo" gets six spaces. A name longer than ten would make
        // the unsigned count wrap to a huge length.
        return "    " + Csi("1m") + name + Csi("0m") + std::string(10 - std::strlen(name), ' ') + what + "\r\n";
    };
    s += "  Type a command and press Return:\r\n";
    s += command("demo", "this page");
    s += command("scroll", "lines scrolling inside a scroll region");
    s += command("flood N", "N lines as fast as the host can send them");
    s += command("term", "the terminal type the client reported");
    s += command("quit", "the host closes the connection") + "\r\n";
    SendAll(fd, s);
}

void ShowScrollRegion(int fd) {
    std::string s = Csi("H") + Csi("2J") + Csi("7m") + " Rows 1 to 4 stay put: the scroll region is rows 5 to 20 " +
                    Csi("0m");
    s += Csi("21;1H") + Csi("7m") + " Rows 21 to 24 stay put as well " + Csi("0m");
    s += Csi("5;20r");
    for (int i = 1; i <= 40; ++i) s += Csi("20;1H") + "\r\nline " + std::to_string(i) + " of 40 in the region";
    s += Csi("r") + Csi("24;1H");  // the whole screen scrolls again; the prompt goes to the last row
    SendAll(fd, s);
}

void Flood(int fd, long lines) {
    // "flood" without a number parses as 0 and sends one line; a huge number ends at a million.
    if (lines < 1) lines = 1;
    if (lines > 1000000) lines = 1000000;
    std::string chunk;
    for (long i = 1; i <= lines; ++i) {
        chunk += "flood line " + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz 0123456789\r\n";
        // Batches lines so that each send carries over 16 KB instead of one short line.
        if (chunk.size() > 16384) {
            SendAll(fd, chunk);
            chunk.clear();
        }
    }
    // The remainder; an empty chunk sends nothing.
    SendAll(fd, chunk);
}

void Serve(int fd) {
    SendAll(fd, std::string{char(IAC), char(DO), char(TTYPE)});
    // Asks for the type at once, without waiting for the client to agree to the option. ReadByte
    // stores the answer whenever it arrives; until then "term" prints "(none)".
    SendAll(fd, std::string{char(IAC), char(SB), char(TTYPE), 1, char(IAC), char(SE)});
    std::string terminalType;
    ShowDemo(fd);
    std::string line;
    SendAll(fd, "demo> ");
    for (;;) {
        int b = ReadByte(fd, &terminalType);
        if (b < 0) return;
        if (b == '\r' || b == '\n') {
            if (b == '\r') SendAll(fd, "\r\n");
            // With CR LF the CR has already run and cleared the line, so the LF finds it empty and
            // is skipped: "demo" CR LF shows one page and one prompt. An LF alone still ends a
            // line that has text.
            if (b == '\n' && line.empty()) continue;
            if (line == "quit" || line == "exit") {
                SendAll(fd, "Goodbye.\r\n");
                return;
            }
            // "flood" is matched as a prefix and the number is read from position 5, so "flood
            // 500" gives 500; the other commands must match exactly.
            if (line == "demo") ShowDemo(fd);
            else if (line == "scroll") ShowScrollRegion(fd);
            else if (line.rfind("flood", 0) == 0) Flood(fd, std::strtol(line.c_str() + 5, nullptr, 10));
            else if (line == "term") SendAll(fd, "terminal type: " + (terminalType.empty() ? "(none)" : terminalType) + "\r\n");
            else if (!line.empty()) SendAll(fd, "you typed: " + line + "\r\n");
            line.clear();
            SendAll(fd, "demo> ");
        } else if (b == 8 || b == 127) {
            // Nothing is erased on an empty line, which keeps the prompt intact. Otherwise the
            // echo steps back, blanks the cell and steps back again.
            if (!line.empty()) {
                line.pop_back();
                SendAll(fd, "\b \b");
            }
        } else if (b >= 32 && b < 127) {
            // Other control bytes, such as the NUL of a CR NUL pair, and values from 128 up match
            // no branch and are dropped.
            line += char(b);
            SendAll(fd, std::string(1, char(b)));  // the host echoes
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 2323;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        // "--port" as the last argument has no value, so it falls through to the usage text and
        // exit status 2.
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) port = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--once")) once = true;
        else {
            std::fprintf(stderr, "usage: %s [--port N] [--once]\n", argv[0]);
            return 2;
        }
    }
    // With SIGCHLD ignored the system reaps finished children itself, so no wait() is needed.
    signal(SIGCHLD, SIG_IGN);
    uint16_t chosen = 0;
    int listener = ListenOnLoopback(uint16_t(port), 8, &chosen);
    if (listener < 0) {
        std::perror("demo host: cannot listen");
        return 1;
    }
    std::printf("%d\n", chosen);
    // Output to a pipe is buffered, and a program waiting for the port would otherwise not see it
    // while accept blocks.
    std::fflush(stdout);
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        // Serves in this process, so the program ends with its first client.
        if (once) {
            Serve(client);
            close(client);
            return 0;
        }
        if (fork() == 0) {
            close(listener);
            Serve(client);
            close(client);
            // _exit skips the exit handlers and stdio buffers copied from the parent.
            _exit(0);
        }
        // The child has its own copy. Keeping this one open would use up descriptors and hold the
        // connection open after "quit". If fork fails, this drops the client.
        close(client);
    }
}

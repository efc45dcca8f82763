// Throughput of the receive path in-process: bytes go through FilterReceived in
// 100-byte chunks, as HandleSocketEvent hands them over, into the real terminal
// window on the headless backend. Three depths of work:
//   engine     a window that validates its paints without drawing (filter,
//              interpreter, screen buffer, invalidation and the paint message)
//   recorded   the terminal window's own paint, recorded on its surface
//   presented  as recorded, and the surface rasterised every 16 ms of work, as
//              the desktop backend presents once per display frame
// The workloads are the flood host's kinds of lines (bench/flood_lines.h) and
// "screen", a full-screen program that rewrites rows in place; every other one
// scrolls on each line feed. ScrollAlone times the scroll's buffer work by
// itself. Beside them, the send path's worst case: a paste into a
// host that reads nothing, so every byte waits in the queue.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/flood_lines.h"
#include "net/connection.h"
#include "platform/core/surface.h"
#include "platform/core/window_internal.h"
#include "platform/headless.h"
#include "platform/headless_gdi.h"
#include "resources/resources.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "terminal/display.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"
#include "terminal/selection.h"
#include "tests/support/socket_pair.h"

namespace {

constexpr int ChunkBytes = 100;  // the most HandleSocketEvent reads at once
constexpr auto FramePeriod = std::chrono::milliseconds(16);
constexpr size_t StreamBytes = 256 * 1024;

enum class Depth { Engine, Recorded, Presented };

// ---- Workloads ----

// The flood host's lines, from the first, until the stream is long enough.
std::string FloodStream(const FloodKind& kind) {
    std::string s = kind.prefix;
    for (long n = 1; s.size() < StreamBytes; ++n) s += kind.line(n);
    return s;
}

// A full-screen program redrawing every row in place: cursor addressing, a
// bold label, erase to the end of the row; nothing scrolls.
std::string ScreenRewrites() {
    std::string s;
    char text[160];
    for (int n = 0; s.size() < StreamBytes; ++n) {
        int row = n % ScreenRows + 1;
        std::snprintf(text, sizeof text, "\x1b[%d;1H\x1b[1m%5d\x1b[0m  process %06d  cpu %2d.%d  mem %4d  state S\x1b[K",
                      row, n % 100000, n, n % 100, n % 10, n % 4096);
        s += text;
    }
    return s;
}

// The flood host's kinds, and a full-screen program.
struct Workload {
    const char* name;
    std::string stream;
};
std::vector<Workload> Workloads() {
    std::vector<Workload> workloads;
    for (const FloodKind& kind : floodKinds) workloads.push_back({kind.name, FloodStream(kind)});
    workloads.push_back({"screen", ScreenRewrites()});
    return workloads;
}

// ---- The terminal ----

LRESULT ValidatingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

struct BenchTerminal {
    HWND terminalWindow = nullptr;
    HWND validatingWindow = nullptr;
    char configHome[32] = "/tmp/orvandale-bench-XXXXXX";  // empty settings folder, removed at the end
};
BenchTerminal bench;

// Start-up as the program does it, once for the process: the settings folder
// is an empty temporary one, so the defaults apply (the 12-pixel font).
bool StartTerminal() {
    if (bench.terminalWindow) return true;
    if (!mkdtemp(bench.configHome)) return false;
    setenv("XDG_CONFIG_HOME", bench.configHome, 1);
    headless::Reset();
    if (!InitScreen("telnet.ini", CreateModuleInstance(&orvandaleResources), nullptr)) return false;
    bench.terminalWindow = app.mainWindow;

    WNDCLASS wc{};
    wc.lpfnWndProc = ValidatingProc;
    wc.lpszClassName = "BenchValidating";
    RegisterClass(&wc);
    RECT client;
    GetClientRect(bench.terminalWindow, &client);
    bench.validatingWindow = CreateWindow("BenchValidating", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                          client.right + 30, client.bottom + 50, nullptr, nullptr, nullptr, nullptr);
    headless::Activate(bench.terminalWindow);  // the caret follows the cursor, as in use
    headless::Pump();
    return bench.validatingWindow != nullptr && display.hasCaret;
}

Surface* TerminalSurface() { return core::Live(bench.terminalWindow)->surface; }

void ResetTerminal() {
    terminal = {};
    interpreter = {};
    receiveFilter = {};
    ClearScreenBuffer();
    InvalidateRect(bench.terminalWindow, nullptr, TRUE);
    UpdateWindow(bench.terminalWindow);
    RasterizeSurface(TerminalSurface(), 1);
}

void ReceivePath(benchmark::State& state, const Workload& workload, Depth depth) {
    if (!StartTerminal()) {
        state.SkipWithError("start-up failed");
        return;
    }
    const std::string& stream = workload.stream;
    const auto* bytes = reinterpret_cast<const BYTE*>(stream.data());
    const int total = int(stream.size());
    long lineFeeds = 0;
    for (char c : stream) lineFeeds += c == '\n';

    ResetTerminal();
    app.mainWindow = depth == Depth::Engine ? bench.validatingWindow : bench.terminalWindow;
    Surface* surface = TerminalSurface();
    long frames = 0, framedOperations = 0;
    size_t mostPending = 0;
    auto nextFrame = std::chrono::steady_clock::now() + FramePeriod;
    for (auto _ : state) {
        for (int at = 0; at < total; at += ChunkBytes) {
            FilterReceived(bytes + at, std::min(ChunkBytes, total - at));
            if (depth != Depth::Presented) continue;
            auto now = std::chrono::steady_clock::now();
            if (now < nextFrame) continue;
            size_t pending = headless::PendingOperations(surface);
            framedOperations += long(pending);
            mostPending = std::max(mostPending, pending);
            RasterizeSurface(surface, 1);
            ++frames;
            nextFrame = now + FramePeriod;
        }
    }
    app.mainWindow = bench.terminalWindow;
    if (depth != Depth::Presented) mostPending = headless::PendingOperations(surface);
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
    if (lineFeeds)
        state.counters["lines/s"] =
            benchmark::Counter(double(lineFeeds), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pending"] = double(mostPending);
    if (depth == Depth::Presented) {
        state.counters["frames"] = double(frames);
        state.counters["ops/frame"] = frames ? double(framedOperations) / double(frames) : 0.0;
    }
}

// Attribute screens for one full paint: the attribute of column c.
BYTE NoAttributes(int) { return AttrNormal; }
BYTE MixedAttributes(int c) { return c % 10 == 0 ? AttrBold : c % 10 == 5 ? AttrReverse : AttrNormal; }
BYTE BoldAttributes(int) { return AttrBold; }
BYTE HeavyAttributes(int c) {  // as the heavy lines: bold 9 to 23 and 55 to 69, reverse 32 to 46
    return (c >= 9 && c < 24) || (c >= 55 && c < 70) ? AttrBold : c >= 32 && c < 47 ? AttrReverse : AttrNormal;
}

// One full paint of the live screen, recorded and optionally rasterised: what
// one scroll costs, and one presented frame after it.
void FullPaint(benchmark::State& state, BYTE (*attributeOf)(int column), bool rasterise) {
    if (!StartTerminal()) {
        state.SkipWithError("start-up failed");
        return;
    }
    ResetTerminal();
    app.mainWindow = bench.terminalWindow;
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            RowChars(r)[c] = BYTE('!' + (r * ScreenColumns + c) % 94);
            RowAttrs(r)[c] = attributeOf(c);
        }
    Surface* surface = TerminalSurface();
    for (auto _ : state) {
        InvalidateRect(bench.terminalWindow, nullptr, TRUE);
        UpdateWindow(bench.terminalWindow);
        if (rasterise) RasterizeSurface(surface, 1);
    }
    state.counters["pending"] = double(headless::PendingOperations(surface));
    ResetTerminal();
}

// The buffer's share of a one-line scroll of the whole screen with its
// history, alone: the ring of lines turns by one and the new last row is
// blanked. No flood of scrolling lines goes faster than this.
void ScrollAlone(benchmark::State& state) {
    if (!StartTerminal()) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        ShiftRowsUp(-FirstLiveLine, ScreenRows - 1);
        benchmark::ClobberMemory();
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Paste of a large clipboard text into a host that does not read: after the
// socket has filled, each byte joins the queue of bytes owed.
void PasteIntoAHostThatDoesNotRead(benchmark::State& state) {
    if (!StartTerminal()) {
        state.SkipWithError("start-up failed");
        return;
    }
    SocketPair host = MakeSocketPair();
    connection.socket = SOCKET(host.ours);
    unsigned long nonBlocking = 1;
    ioctlsocket(connection.socket, FIONBIO, &nonBlocking);
    std::string text;
    while (text.size() < size_t(state.range(0))) text += "a pasted line of text, sent as if typed\r\n";
    headless::SetClipboardText(text);
    for (auto _ : state) {
        PasteClipboard(bench.terminalWindow);
        state.PauseTiming();
        connection.pendingOutput.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    connection = {};
    CloseSocketPair(host);
}

void RegisterBenchmarks() {
    benchmark::RegisterBenchmark("ScrollAlone", ScrollAlone)->Unit(benchmark::kNanosecond);
    constexpr struct {
        const char* name;
        Depth depth;
    } depths[] = {{"engine", Depth::Engine}, {"recorded", Depth::Recorded}, {"presented", Depth::Presented}};
    static const std::vector<Workload> workloads = Workloads();
    for (const Workload& w : workloads)
        for (const auto& d : depths)
            benchmark::RegisterBenchmark((std::string("ReceivePath/") + w.name + "/" + d.name).c_str(),
                                         [&w, depth = d.depth](benchmark::State& s) { ReceivePath(s, w, depth); })
                ->Unit(benchmark::kMillisecond);
    constexpr struct {
        const char* name;
        BYTE (*attributeOf)(int column);
    } screens[] = {{"plain", NoAttributes}, {"mixed", MixedAttributes}, {"heavy", HeavyAttributes}, {"bold", BoldAttributes}};
    for (const auto& screen : screens)
        for (bool rasterise : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("FullPaint/") + screen.name + (rasterise ? "/rasterised" : "/recorded")).c_str(),
                [of = screen.attributeOf, rasterise](benchmark::State& s) { FullPaint(s, of, rasterise); })
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PasteIntoAHostThatDoesNotRead", PasteIntoAHostThatDoesNotRead)
        ->Arg(1 << 20)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeScreen();
    headless::Reset();  // the windows and their surfaces, as a process that ends cleanly frees them
    if (bench.terminalWindow) rmdir(bench.configHome);
    return 0;
}

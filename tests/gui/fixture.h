// The fixture of the GUI tests: a desktop of the test's own, loopback Telnet
// hosts whose scripts record what they receive, and the real program started
// on that desktop with a fresh settings folder.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/gui/desktop.h"
#include "tests/support/loopback_server.h"

namespace gui {

constexpr int StartTimeout = 30000;  // ms for a window or a connection to appear on a loaded machine
constexpr int StepTimeout = 15000;   // ms for one step to show its effect
constexpr int CellWidth = 8;         // the cell that fontsize=16 gives with the default face
constexpr int CellHeight = 16;
inline const std::string BaseSettings = "[Settings]\nfontsize=16\n";
// A host asks for the terminal type and the program answers, in turn: once the
// answer is back, everything sent before the request has been taken.
inline const std::string IacDoTerminalType = "\xff\xfd\x18";
inline const std::string IacWillTerminalType = "\xff\xfb\x18";

// Bytes as C escapes, so a failure message shows control bytes.
std::string Printable(const std::string& bytes);

// What a host saw, shared between its script (on the server's thread) and the test.
struct HostLog {
    Signal connected;             // the client was accepted
    Signal ready;                 // the script reached its middle step
    Signal done;                  // the script saw all it waited for
    bool closedByClient = false;  // written before `done` is set
    void Record(ServerSession& session) {
        std::lock_guard lock(mutex);
        received = session.Received();
    }
    std::string Received() {
        std::lock_guard lock(mutex);
        return received;
    }
    std::mutex mutex;
    std::string received;
};

class Gui : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void WriteSettings(const std::string& extra = "");

    struct Host {
        LoopbackServer& server;
        std::shared_ptr<HostLog> log;
    };
    // A loopback host that records the program's connection in its log, then runs `script` on it.
    Host NewHost(std::function<void(ServerSession&, HostLog&)> script);
    // A host that sends `screen` and then holds the connection until the program closes it.
    Host ScreenHost(std::string screen, int holdMs = 60000);
    // The program with these arguments, and these variables added to its environment.
    Process& StartProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

    // Saves a screenshot (or a part of one) under the build folder; the path.
    static std::string SaveArtifact(const Image& image, const std::string& what);

    // Where the client area's top-left corner may lie: below the menu bar at
    // the top of the window's content, and at its left edge.
    static Rect ClientCornerSearch(const Rect& window) { return {window.x, window.y, 5, 81}; }

    // Hosts first: they are destroyed last, after the programs have gone and
    // their scripts have seen the connections close.
    std::list<LoopbackServer> hosts;
    std::string home;
    Desktop desktop;
    std::list<Process> programs;
};

}  // namespace gui

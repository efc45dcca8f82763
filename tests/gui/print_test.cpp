// Printing on the desktop: GTK's Print dialog driven with the keyboard, to a
// file and to the queues of a CUPS server of the test's own; checked through
// the jobs the server finished, the PDFs it wrote (pdftotext), the boxes the
// program shows and what it writes to standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/desktop.h"
#include "tests/gui/fixture.h"
#include "tests/gui/print_system.h"
#include "tests/support/program_state.h"

namespace {

using namespace gui;

constexpr int PrintTries = 10;        // Returns pressed before the dialog is taken to be stuck
constexpr int PrintTryTimeout = 2000;  // ms a Return has to close the dialog

// The program's message boxes with this caption: dialog windows (the printer
// list's search popup has no title either).
std::vector<std::string> Boxes(const std::string& caption) {
    std::vector<std::string> boxes;
    for (const std::string& window : FindWindows(caption))
        if (WindowProperty(window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos)
            boxes.push_back(window);
    return boxes;
}

std::string PdfText(const std::string& file) { return RunTool({"pdftotext", "-layout", file, "-"}).out; }

class Printing : public Gui {
protected:
    // Presses Print in GTK's Print dialog, after choosing `printer` by typing its
    // name into the printer list (empty: the printer the dialog selected itself).
    // The Print button stays insensitive until the printer's details have arrived,
    // so Return is pressed again while the dialog stays open.
    static ::testing::AssertionResult PressPrint(const std::string& printer = "") {
        const std::string dialog = WaitForWindow("Print", StartTimeout);
        if (dialog.empty()) {
            if (const auto shot = Screenshot()) SaveArtifact(*shot, "no-print-dialog");
            return ::testing::AssertionFailure() << "no Print dialog";
        }
        if (!Activate(dialog)) return ::testing::AssertionFailure() << "the Print dialog did not take the focus";
        if (!printer.empty()) {
            // Tab leaves the notebook's tabs for the printer list, whose search finds the name.
            if (!Xdotool({"key", "Tab"}) || !Xdotool({"type", printer}))
                return ::testing::AssertionFailure() << "cannot type";
        }
        for (int i = 0; i < PrintTries; ++i) {
            if (!Xdotool({"key", "Return"})) return ::testing::AssertionFailure() << "cannot press Return";
            if (WaitFor([&] { return FindWindows("Print").empty(); }, PrintTryTimeout)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the Print dialog did not print";
    }

    // Waits for a message box with this caption and answers it with Return; false when none came.
    static bool AnswerBox(const std::string& caption, int timeoutMs) {
        std::vector<std::string> boxes;
        if (!WaitFor([&] { return !(boxes = Boxes(caption)).empty(); }, timeoutMs)) return false;
        if (const auto shot = Screenshot()) SaveArtifact(*shot, "box-" + (caption.empty() ? "untitled" : caption));
        return Activate(boxes.front()) && Xdotool({"key", "Return"}) &&
               WaitFor([&] { return Boxes(caption).empty(); }, StepTimeout);
    }

    // A fresh documents folder, where GTK's "Print to File" writes unless told otherwise.
    std::string DocumentsFolder() const {
        const std::string folder = home + "/printout";
        std::filesystem::create_directories(folder);
        WriteFile(home + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + folder + "\"\n");
        return folder;
    }

    // The program on a host that shows `screen`, then, once the user types "c",
    // sends `captured` (lines that scroll off the bottom row) and asks for the
    // terminal type, so that the answer shows every line has been handled. With
    // `errorFile`, the program's standard error goes there.
    std::string StartOnHost(const std::string& screen, const std::vector<std::string>& captured,
                            const std::string& errorFile = "") {
        WriteSettings();
        auto [host, log] = NewHost([screen, captured](ServerSession& s, HostLog& log) {
            s.Send("\x1b[H\x1b[2J" + screen + "\x1b[24;1H");
            if (s.Expect("c", 4 * StartTimeout)) {
                for (const std::string& line : captured) s.Send(line + "\r\n");
                s.Send(IacDoTerminalType);
                if (s.Expect(IacWillTerminalType, StepTimeout)) log.done.Set();
            }
            s.ReadUntilClosed(4 * StartTimeout);
        });
        hostLog = log;
        if (errorFile.empty()) {
            StartProgram({"127.0.0.1", host.portText()});
        } else {
            EXPECT_TRUE(programs.emplace_back().Start(
                {"sh", "-c", "exec \"$0\" \"$@\" 2>'" + errorFile + "'", ORVANDALE_BINARY, "127.0.0.1", host.portText()}));
        }
        const std::string window = WaitForWindow("127.0.0.1", StartTimeout);
        EXPECT_FALSE(window.empty()) << "no window titled 127.0.0.1";
        EXPECT_TRUE(log->connected.Wait(StartTimeout));
        // The splash (a dialog without a caption, like "end doc problem") goes
        // at the fourth second; on a slow machine it is still up here.
        EXPECT_TRUE(WaitFor([] { return Boxes("").empty(); }, StartTimeout)) << "the splash stayed";
        return window;
    }

    // Alt+T in the window, the lines of the host captured, then a click on Done
    // in the "Printing" dialog.
    ::testing::AssertionResult CaptureAndPressDone(const std::string& window) {
        if (!Activate(window) || !Xdotool({"key", "alt+t"})) return ::testing::AssertionFailure() << "no Alt+T";
        const std::string capture = WaitForWindow("Printing", StepTimeout);
        if (capture.empty()) return ::testing::AssertionFailure() << "no capture dialog";
        if (!Activate(window) || !Xdotool({"type", "c"}) || !hostLog->done.Wait(StartTimeout))
            return ::testing::AssertionFailure() << "the host's lines did not arrive";
        // The template places Done at 137,1 (31x14) in a dialog of 202x17 units.
        const auto rect = WindowRect(capture);
        if (!rect) return ::testing::AssertionFailure() << "the capture dialog went";
        const int x = rect->x + rect->width * (137 * 2 + 31) / (202 * 2);
        const int y = rect->y + rect->height * (1 * 2 + 14) / (17 * 2);
        if (!Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) || !Xdotool({"click", "1"}))
            return ::testing::AssertionFailure() << "cannot click Done";
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<HostLog> hostLog;
};

TEST_F(Printing, FileWhoseFolderIsGoneShowsEndDocProblemThenPrintError) {
    const std::string folder = DocumentsFolder();
    const std::string window = StartOnHost("A line for the printer\r\n", {});
    ASSERT_TRUE(Activate(window));
    ASSERT_TRUE(Xdotool({"key", "alt+p"}));
    ASSERT_FALSE(WaitForWindow("Print", StartTimeout).empty()) << "no Print dialog";
    std::filesystem::remove_all(folder);  // the dialog has shown the file it will write; the folder goes
    ASSERT_TRUE(PressPrint("Print to File"));

    ASSERT_TRUE(AnswerBox("", StartTimeout)) << "no box for the failed job: \"end doc problem\" (no caption)";
    EXPECT_TRUE(AnswerBox("orvand", StepTimeout)) << "then \"Print Error\" (caption orvand)";
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Scrolled back, Alt+P prints the lines the window shows: pressing Alt leaves
// the view where it is.
TEST_F(Printing, ScrolledBackAltPPrintsTheLinesShown) {
    const std::string folder = DocumentsFolder();
    std::string lines;
    for (int n = 1; n <= 40; ++n) lines += "Line " + std::to_string(n) + " of forty\r\n";
    const std::string window = StartOnHost(lines, {});  // live rows 0 to 22: lines 18 to 40
    ASSERT_TRUE(Activate(window));
    const auto rect = WindowRect(window);
    ASSERT_TRUE(rect.has_value());
    // Two notches of the wheel: six lines back, rows 0 to 23 show lines 12 to 35.
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(rect->x + 300), std::to_string(rect->y + 200), "click", "--repeat",
                         "2", "--delay", "50", "4"}));
    ASSERT_TRUE(Xdotool({"key", "alt+p"}));
    ASSERT_TRUE(PressPrint("Print to File"));
    const std::string pdf = folder + "/output.pdf";
    std::string text;
    EXPECT_TRUE(WaitFor([&] { return (text = PdfText(pdf)).find("Line 35 of forty") != std::string::npos; }, StartTimeout))
        << "printed: " << text;
    EXPECT_NE(text.find("Line 12 of forty"), std::string::npos) << text;
    EXPECT_EQ(text.find("Line 40 of forty"), std::string::npos) << "the live screen was printed: " << text;
}

class CupsPrinting : public Printing {
protected:
    void SetUp() override {
        Printing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string missing = PrivateCups::MissingTools();
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
        std::string why;
        ASSERT_TRUE(cups.Start(&why)) << why;
        ASSERT_TRUE(cups.AddPdfQueue("OrvandPDF", cups.OutputFolder() + "/printed.pdf", {}, &why)) << why;
        // Takes jobs only from a user that does not exist: CUPS refuses ours with "Not allowed to print."
        ASSERT_TRUE(cups.AddPdfQueue("Refusing", cups.OutputFolder() + "/refused.pdf",
                                     {"-u", "allow:orvandale-nobody"}, &why))
            << why;
    }
    void TearDown() override {
        Printing::TearDown();  // the program goes before its print server
        cups.Stop();
    }

    bool JobFinished(const std::string& name) {
        return WaitFor(
            [&] {
                for (const std::string& job : cups.FinishedJobs())
                    if (job == name) return true;
                return false;
            },
            StartTimeout, 200);
    }

    PrivateCups cups;
};

TEST_F(CupsPrinting, ScreenAndCaptureReachTheQueueAsPdfWithTheirNames) {
    ASSERT_TRUE(cups.SetDefault("OrvandPDF"));  // the Print dialog selects it
    const std::vector<std::string> captured{"Captured line one", "Captured line two", "Captured line three"};
    const std::string window = StartOnHost("Screen line for the print server\r\nand a second one\r\n", captured);
    const std::string pdf = cups.OutputFolder() + "/printed.pdf";

    ASSERT_TRUE(Activate(window));
    ASSERT_TRUE(Xdotool({"key", "alt+p"}));
    ASSERT_TRUE(PressPrint());
    ASSERT_TRUE(JobFinished("Orvandale -- 127.0.0.1")) << "jobs finished: " << ::testing::PrintToString(cups.FinishedJobs());
    const std::string screen = PdfText(pdf);
    EXPECT_NE(screen.find("Screen line for the print server"), std::string::npos) << screen;
    EXPECT_NE(screen.find("and a second one"), std::string::npos) << screen;
    EXPECT_TRUE(Boxes("orvand").empty() && Boxes("").empty()) << "a successful print shows no box";

    ASSERT_TRUE(CaptureAndPressDone(window));
    ASSERT_TRUE(PressPrint());
    if (!JobFinished("Orvand print capture")) {
        if (const auto shot = Screenshot()) SaveArtifact(*shot, "capture-not-printed");
        std::filesystem::copy_file(cups.ErrorLog(), std::string(GUI_ARTIFACTS) + "/capture-error_log",
                                   std::filesystem::copy_options::overwrite_existing);
        FAIL() << "jobs finished: " << ::testing::PrintToString(cups.FinishedJobs());
    }
    const std::string capture = PdfText(pdf);
    for (const std::string& line : captured) EXPECT_NE(capture.find(line), std::string::npos) << capture;
    EXPECT_EQ(capture.find("Screen line"), std::string::npos) << "lines that never scrolled off are not captured";
    EXPECT_TRUE(WaitFor([] { return FindWindows("Printing").empty(); }, StepTimeout)) << "the capture ended";
}

TEST_F(CupsPrinting, QueueThatRefusesTheJobShowsTheFailure) {
    ASSERT_TRUE(cups.SetDefault("Refusing"));
    const std::string errors = home + "/stderr.txt";
    const std::string window = StartOnHost("A screen the queue refuses\r\n", {"A captured line"}, errors);
    ASSERT_FALSE(window.empty());

    ASSERT_TRUE(Activate(window));
    ASSERT_TRUE(Xdotool({"key", "alt+p"}));
    ASSERT_TRUE(PressPrint());
    ASSERT_TRUE(AnswerBox("", StartTimeout)) << "no box for the refused job: \"end doc problem\" (no caption)";
    EXPECT_TRUE(AnswerBox("orvand", StepTimeout)) << "then \"Print Error\" (caption orvand)";

    // Print capture shows no box: the failure goes to standard error, and the capture ends.
    ASSERT_TRUE(CaptureAndPressDone(window));
    ASSERT_TRUE(PressPrint());
    const std::string failure = "the print job \"Orvand print capture\" failed";
    if (!WaitFor([&] { return ReadFile(errors).find(failure) != std::string::npos; }, StepTimeout)) {
        if (const auto shot = Screenshot()) SaveArtifact(*shot, "capture-not-reported");
        ADD_FAILURE() << "no report of the capture's job: " << ReadFile(errors);
    }
    EXPECT_TRUE(WaitFor([] { return FindWindows("Printing").empty(); }, StepTimeout)) << "the capture ended";
    EXPECT_TRUE(Boxes("orvand").empty() && Boxes("").empty()) << "the capture shows no box";
    EXPECT_NE(ReadFile(errors).find("the print job \"Orvandale -- 127.0.0.1\" failed"), std::string::npos);
    EXPECT_TRUE(cups.FinishedJobs().empty());
}

}  // namespace

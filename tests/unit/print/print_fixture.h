// Printing tests: the terminal window as start-up makes it, a Print dialog that
// answers with a PDF file in the test's folder, and the printed text read back
// with pdftotext.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_print.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "resources/resources.h"
#include "print/print.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "terminal/screen.h"
#include "tests/support/program_state.h"

// Output of a command run through the shell.
inline std::string CommandOutput(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
        pclose(pipe);
    }
    return output;
}

// Text with the blanks at its end removed, as pdftotext shows a line.
inline std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The text of each page of a PDF as pdftotext lays it out in columns of the
// printer's default face (12 characters an inch: 6 points a character): one
// string per line, blanks at the end of a line and of a page dropped.
using PageText = std::vector<std::string>;
inline std::vector<PageText> PdfPages(const std::string& file) {
    const std::string text = CommandOutput("pdftotext -fixed 6 '" + file + "' - 2>/dev/null");
    std::vector<PageText> pages;
    size_t start = 0;
    for (size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
        PageText page;
        std::string_view body(text.data() + start, end - start);
        for (size_t from = 0; from < body.size();) {
            size_t nl = body.find('\n', from);
            if (nl == std::string_view::npos) nl = body.size();
            page.push_back(Trimmed(std::string(body.substr(from, nl - from))));
            from = nl + 1;
        }
        while (!page.empty() && page.back().empty()) page.pop_back();
        pages.push_back(page);
    }
    return pages;
}

inline bool FileExists(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// Its helpers are public, so tables of cases can arrange a test through them.
class PrintingTest : public ::testing::Test {
public:
    void SetUp() override {
        home = ResetProgramState();
        headless::ResetPrint();
        WriteFile(SettingsPath(home), "[Settings]\nfontsize=16\n");
        ASSERT_EQ(InitScreen("telnet.ini", CreateModuleInstance(&orvandaleResources), nullptr), 1);
        hwnd = app.mainWindow;
        pdf = home + "/printed.pdf";
        headless::Pump();
    }
    void TearDown() override {
        if (printCapture.spool) std::fclose(printCapture.spool);
        DestroyWindow(hwnd);  // as the program ends: the fonts go with the window
        headless::ResetPrint();
        ResetProgramState();
    }

    // The Print dialog answers with `pdf` on a page of the given size (device
    // units at 300 dpi), with the print system that `jobError` and `whileSent`
    // describe, and counts how often it was shown.
    void AnswerPrintDialog(int pageHeight = 3508, std::function<void(const PRINTDLG&)> seen = {}) {
        headless::SetPrintDlgHandler([this, pageHeight, seen](const PRINTDLG& record, headless::PrintChoice& choice) {
            ++printDialogs;
            if (seen) seen(record);
            choice.outputFile = pdf;
            choice.pageHeight = pageHeight;
            choice.jobError = jobError;
            choice.whileSent = whileSent;
            return TRUE;
        });
    }
    void CancelPrintDialog() {
        headless::SetPrintDlgHandler([this](const PRINTDLG&, headless::PrintChoice&) {
            ++printDialogs;
            return FALSE;
        });
    }
    // The height of "CC" in a printer context's default font at 300 dpi.
    static int PrinterLineHeight() {
        PRINTDLG record;
        record.Flags = PD_RETURNDC;
        headless::SetPrintDlgHandler([](const PRINTDLG&, headless::PrintChoice&) { return TRUE; });
        EXPECT_TRUE(PrintDlg(&record));
        const int height = GetTextExtent(record.hDC, "CC", 2).cy;
        DeleteDC(record.hDC);
        GlobalFree(record.hDevNames);
        GlobalFree(record.hDevMode);
        headless::ResetPrint();
        return height;
    }
    // A command of the terminal window's menu, handled as the loop would.
    void Command(int command) {
        headless::ChooseMenuCommand(hwnd, UINT(command));
        headless::Pump();
    }
    // Bytes from the host, through the receive filter.
    static void Receive(std::string_view bytes) {
        FilterReceived(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    }
    static const std::vector<headless::MessageBoxRecord>& Boxes() { return headless::MessageBoxes(); }

    std::string home;
    std::string pdf;
    std::string jobError;             // the print system refuses jobs with this reason
    std::function<void()> whileSent;  // runs as a document is handed to the print system
    HWND hwnd = nullptr;
    int printDialogs = 0;
};

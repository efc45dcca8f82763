// Printer device contexts of the layer: the Print dialog's record, the page
// geometry of the chosen paper, documents written to the output file, the
// abort procedure and abandoned documents.
#include <cmath>
#include <cstring>

#include "tests/unit/print/print_fixture.h"

namespace {

// Calls the print layer directly, with no terminal window: Choose answers the Print dialog and
// returns the printer context, on which a test opens a document, draws pages and ends or abandons
// it. Results are read from the output file and from the list of printed documents. The context
// and the two memory handles in `record` belong to the fixture, which frees them in Release, at
// the next Choose and at the end of the test.
class PrinterContext : public ::testing::Test {
protected:
    void SetUp() override {
        home = ResetProgramState();
        headless::ResetPrint();
        pdf = home + "/document.pdf";
    }
    void TearDown() override {
        Release();
        headless::ResetPrint();
        ResetProgramState();
    }
    void Release() {
        if (record.hDC) DeleteDC(record.hDC);
        if (record.hDevNames) GlobalFree(record.hDevNames);
        if (record.hDevMode) GlobalFree(record.hDevMode);
        // Clearing the handles lets Release run again without freeing them twice; a test that
        // deletes the context itself must clear record.hDC for the same reason.
        record = {};
    }

    // The Print dialog answered with `choice` (its output file set to `pdf`).
    HDC Choose(headless::PrintChoice choice = {}, DWORD flags = PD_RETURNDC) {
        // Frees the previous answer, so a context from an earlier Choose is dead after this call.
        Release();
        choice.outputFile = pdf;
        // `choice` is captured by value because the handler stays installed after this function
        // has returned.
        headless::SetPrintDlgHandler([choice](const PRINTDLG&, headless::PrintChoice& answer) {
            answer = choice;
            return TRUE;
        });
        record.lStructSize = 52;
        record.Flags = flags;
        EXPECT_TRUE(PrintDlg(&record));
        return record.hDC;
    }
    static void Line(HDC dc, int y, const char* text) { TextOut(dc, 0, y, text, int(std::strlen(text))); }

    std::string home;
    std::string pdf;
    PRINTDLG record;
};

TEST_F(PrinterContext, PrintDlgWithoutAnAnswerIsACancel) {
    // SetUp has just reset the print layer, so no handler is installed; the next call covers a
    // handler that answers FALSE.
    EXPECT_FALSE(PrintDlg(&record));
    headless::SetPrintDlgHandler([](const PRINTDLG&, headless::PrintChoice&) { return FALSE; });
    // Asking for a context makes the null handles below meaningful: a cancelled dialog hands out
    // nothing that would need freeing.
    record.Flags = PD_RETURNDC;
    EXPECT_FALSE(PrintDlg(&record));
    EXPECT_EQ(record.hDC, nullptr);
    EXPECT_EQ(record.hDevNames, nullptr);
    EXPECT_EQ(record.hDevMode, nullptr);
}

struct PaperCase {
    const char* label;
    int dpi, width, height;
    bool twelvePitch;  // the default face keeps 12 characters an inch
};
// At 12 characters an inch, 80 columns need 6.67 inches: 2000 of the 2480 units on A4 at 300 dpi.
// The strip has 900 units, at most 11 whole units a character, so its font must be narrower.
constexpr PaperCase PaperCases[] = {
    {"A4 at 300 dpi", 300, 2480, 3508, true},
    {"Letter at 600 dpi", 600, 5100, 6600, true},
    {"A4 at 72 dpi", 72, 595, 842, true},
    {"a strip 3 inches wide at 300 dpi", 300, 900, 3000, false},
};

TEST_F(PrinterContext, DeviceUnitsAndDefaultFontFollowThePaper) {
    for (const PaperCase& c : PaperCases) {
        SCOPED_TRACE(c.label);
        headless::PrintChoice choice;
        choice.dpi = c.dpi;
        choice.pageWidth = c.width;
        choice.pageHeight = c.height;
        HDC dc = Choose(choice);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
        const std::string line(80, 'W');
        const SIZE extent = GetTextExtent(dc, line.c_str(), 80);
        EXPECT_LE(extent.cx, c.width);
        EXPECT_GT(extent.cy, 0);
        if (c.twelvePitch) {
            // At 300 dpi the target is 80 * 300 / 12 = 2000 units. The 2 percent leaves room for
            // character widths rounded to whole device units.
            EXPECT_NEAR(extent.cx, 80.0 * c.dpi / 12, 0.02 * extent.cx);
        }
        // Exact equality: one width that differed by a unit would put columns out of line.
        EXPECT_EQ(GetTextExtent(dc, "W", 1).cx * 80, extent.cx);  // monospace
    }
}

TEST_F(PrinterContext, DocumentReachesTheOutputFilePageByPage) {
    headless::PrintChoice letter;
    letter.dpi = 72;
    letter.pageWidth = 612;
    letter.pageHeight = 792;
    HDC dc = Choose(letter);
    // No output file is named here, so the document goes to the one chosen in the Print dialog.
    DOCINFO info{10, "Two pages", nullptr};
    ASSERT_GT(StartDoc(dc, &info), 0);
    // Lines are placed by hand: TextOut takes the top of the line, so the second one starts one
    // line height down.
    const int height = GetTextExtent(dc, "CC", 2).cy;
    EXPECT_GT(StartPage(dc), 0);
    Line(dc, 0, "first page, first line");
    Line(dc, height, "first page, second line");
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(StartPage(dc), 0);
    Line(dc, 0, "second page, caf\xe9");  // Latin-1
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_FALSE(FileExists(pdf));  // nothing reaches the printer before EndDoc
    EXPECT_GT(EndDoc(dc), 0);

    ASSERT_EQ(headless::PrintedDocuments().size(), 1u);
    EXPECT_EQ(headless::PrintedDocuments()[0].jobName, "Two pages");
    // The single Latin-1 byte E9 went in; pdftotext returns UTF-8, where the same letter takes two
    // bytes.
    EXPECT_EQ(PdfPages(pdf), (std::vector<PageText>{{"first page, first line", "first page, second line"},
                                                    {"second page, caf\u00e9"}}));
    const std::string details = CommandOutput("pdfinfo '" + pdf + "'");
    EXPECT_NE(details.find("Title:           Two pages"), std::string::npos) << details;
    // At 72 dpi a device unit is one point, so the page size comes back with the numbers of the
    // choice.
    EXPECT_NE(details.find("612 x 792 pts (letter)"), std::string::npos) << details;
}

TEST_F(PrinterContext, PostScriptPrinterGetsPostScript) {
    headless::PrintChoice choice;
    choice.postScript = true;
    HDC dc = Choose(choice);
    DOCINFO info{10, "As PostScript", nullptr};
    ASSERT_GT(StartDoc(dc, &info), 0);
    for (int page = 0; page < 2; ++page) {
        StartPage(dc);
        Line(dc, 0, "text");
        EndPage(dc);
    }
    ASSERT_GT(EndDoc(dc), 0);
    // The file keeps its .pdf name but holds PostScript, so it is read as raw text and not through
    // PdfPages.
    const std::string document = ReadFile(pdf);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(document.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_NE(document.find("%%Title: As PostScript"), std::string::npos);
    EXPECT_NE(document.find("%%Pages: 2"), std::string::npos);
}

// Counts its calls and asks to stop from call `stopAt` on.
struct AbortProbe {
    int calls = 0;
    // 0 lets all calls pass; 3 would let two pass and refuse from the third on.
    int stopAt = 0;
    HDC seenDC = nullptr;
    int seenCode = -1;
};
// Global because an abort procedure is a bare function without a context argument; tests clear it
// before use so that counts start at zero.
AbortProbe probe;
BOOL ProbeAbortProc(HDC dc, int code) {
    ++probe.calls;
    probe.seenDC = dc;
    probe.seenCode = code;
    return probe.stopAt == 0 || probe.calls < probe.stopAt;
}

TEST_F(PrinterContext, AbortProcRunsWhileDrawingAndAtEveryEndPage) {
    probe = {};
    HDC dc = Choose();
    ASSERT_GT(SetAbortProc(dc, ProbeAbortProc), 0);
    DOCINFO info{10, "Watched", nullptr};
    ASSERT_GT(StartDoc(dc, &info), 0);
    StartPage(dc);
    EXPECT_GT(EndPage(dc), 0);
    // Nothing was drawn on this page, so the one call belongs to EndPage.
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.seenDC, dc);
    EXPECT_EQ(probe.seenCode, 0);
    StartPage(dc);
    for (int line = 0; line < 10; ++line) Line(dc, line * 50, "line");
    // One call came from the first page, so at least two more must fall within these ten lines.
    EXPECT_GE(probe.calls, 3);  // a few times within ten lines, before the page ends
    // The second page is still open here, and EndDoc is expected to succeed all the same.
    EXPECT_GT(EndDoc(dc), 0);
}

TEST_F(PrinterContext, AbortProcReturningFalseThrowsTheDocumentAway) {
    probe = {};
    probe.stopAt = 1;
    HDC dc = Choose();
    SetAbortProc(dc, ProbeAbortProc);
    DOCINFO info{10, "Stopped", nullptr};
    ASSERT_GT(StartDoc(dc, &info), 0);
    StartPage(dc);
    // Counts the lines accepted before the refusal; the limit of 20 ends the loop if the document
    // is never stopped.
    int drawn = 0;
    while (drawn < 20 && TextOut(dc, 0, drawn * 50, "line", 4)) ++drawn;
    EXPECT_LT(drawn, 10) << "the abort procedure is asked within a few lines";
    // The stop is lasting: later drawing and page calls fail too, until AbortDoc closes the
    // document.
    EXPECT_FALSE(TextOut(dc, 0, 0, "more", 4));
    EXPECT_EQ(EndPage(dc), SP_APPABORT);
    EXPECT_EQ(StartPage(dc), SP_APPABORT);
    EXPECT_GE(AbortDoc(dc), 0);
    EXPECT_FALSE(FileExists(pdf));
    EXPECT_TRUE(headless::PrintedDocuments().empty());

    // The context prints again once the abandoned document is closed.
    probe = {};
    ASSERT_GT(StartDoc(dc, &info), 0);
    StartPage(dc);
    Line(dc, 0, "again");
    EndPage(dc);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_EQ(PdfPages(pdf), (std::vector<PageText>{{"again"}}));
}

TEST_F(PrinterContext, AbandonedDocumentsLeaveNothing) {
    for (bool deleteContext : {false, true}) {
        SCOPED_TRACE(deleteContext ? "DeleteDC with the document open" : "AbortDoc");
        HDC dc = Choose();
        DOCINFO info{10, "Abandoned", nullptr};
        ASSERT_GT(StartDoc(dc, &info), 0);
        StartPage(dc);
        Line(dc, 0, "never printed");
        EndPage(dc);
        if (deleteContext) {
            DeleteDC(dc);
            // The context is gone already; without this, Release would delete it a second time.
            record.hDC = nullptr;
        } else {
            EXPECT_GT(AbortDoc(dc), 0);
            EXPECT_LT(EndDoc(dc), 0);  // no document is open any more
        }
        EXPECT_FALSE(FileExists(pdf));
        EXPECT_TRUE(headless::PrintedDocuments().empty());
    }
}

TEST_F(PrinterContext, DeviceNamesCreateTheChosenPrinter) {
    headless::PrintChoice choice;
    choice.printerName = "Office Laser";
    choice.dpi = 600;
    choice.pageWidth = 5100;
    choice.pageHeight = 6600;
    // Without a context the names and the mode are still filled in, and they are all the rest of
    // the test works with.
    EXPECT_EQ(Choose(choice, PD_NOPAGENUMS), nullptr);  // no PD_RETURNDC: names only
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(record.hDevNames));
    ASSERT_NE(names, nullptr);
    // The offsets count from the start of the block, so they are added to a char pointer.
    const char* base = reinterpret_cast<const char*>(names);
    EXPECT_STREQ(base + names->wDriverOffset, "PDF");
    EXPECT_STREQ(base + names->wDeviceOffset, "Office Laser");
    EXPECT_STREQ(base + names->wOutputOffset, pdf.c_str());
    const void* mode = GlobalLock(record.hDevMode);
    ASSERT_NE(mode, nullptr);

    // The size and resolution checked below are not passed on their own, so they have to come from
    // the names and the mode. Both blocks stay locked until the call is done, because its
    // arguments point into them.
    HDC dc = CreateDC(base + names->wDriverOffset, base + names->wDeviceOffset, base + names->wOutputOffset, mode);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
    // This context is not in `record`, so Release would not free it.
    DeleteDC(dc);
    EXPECT_EQ(CreateDC("PDF", "No Such Printer", "", nullptr), nullptr);
    GlobalUnlock(record.hDevMode);
    GlobalUnlock(record.hDevNames);
}

}  // namespace

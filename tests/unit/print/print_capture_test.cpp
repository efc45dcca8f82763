// Print capture: lines that scroll off are collected while the "Printing"
// dialog is up; Done prints them, Abort throws them away at the next scroll.
#include <strings.h>

#include <cstdio>

#include "print/print.h"
#include "tests/unit/print/print_fixture.h"

namespace {

// Runs captures from the menu command to the printed PDF and checks what is left in the global
// printCapture. SetUp puts the cursor on the last row, so the CR LF that ends a received line
// scrolls one line off, which an active capture collects. Done opens the Print dialog during the
// click, so the dialog's answer has to be arranged before Press. ExpectCaptureEnded needs the
// dialog's handle copied beforehand, because the end of a capture clears the one in printCapture.
class Capture : public PrintingTest {
public:
    void SetUp() override {
        PrintingTest::SetUp();
        headless::SetDialogHandler([this](const char* name, HWND) {
            if (strcasecmp(name, "printcapture") == 0) ++captureDialogs;
        });
        Receive("\x1b[24;1H");  // the cursor on the last row: every line written now scrolls
    }
    // Has to return void: ASSERT_TRUE leaves the function it stands in without a value.
    void StartCapture() {
        Command(CmdTogglePrintCapture);
        ASSERT_TRUE(printCapture.active);
    }
    static std::string CapturedText(int n) {
        char text[32];
        std::snprintf(text, sizeof text, "captured line %03d", n);
        return text;
    }
    // Lines from the host, each completed and scrolled off by its CR LF.
    static void ReceiveLines(int first, int count) {
        for (int n = first; n < first + count; ++n) Receive(CapturedText(n) + "\r\n");
    }
    // Builds the expected page from the same text that ReceiveLines sends. It has no blanks at its
    // end, so the trimming in PdfPages leaves it equal.
    static PageText CapturedLines(int first, int count) {
        PageText lines;
        for (int n = first; n < first + count; ++n) lines.push_back(CapturedText(n));
        return lines;
    }
    static void Press(int button) { headless::ClickButton(printCapture.captureDialog, button); }
    void ExpectCaptureEnded(HWND dialog) const {
        EXPECT_FALSE(printCapture.active);
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(printCapture.captureDialog, nullptr);
        EXPECT_EQ(printCapture.spool, nullptr);
        EXPECT_EQ(printCapture.printerDC, nullptr);
    }

    int captureDialogs = 0;
};

TEST_F(Capture, DonePrintsEveryCapturedLineOnPagesOfSixty) {
    // Measured first, because PrinterLineHeight installs its own Print dialog answer and then
    // resets the print layer, which would undo an earlier AnswerPrintDialog.
    const int lineHeight = PrinterLineHeight();
    StartCapture();
    const HWND dialog = printCapture.captureDialog;
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetFocus(), hwnd) << "typing goes on in the terminal window";
    ReceiveLines(1, 130);
    EXPECT_EQ(printCapture.lineCount, 130u);
    PRINTDLG asked;
    // One unit short of 61 lines, so a line that fits only in part must move to the next page: 130
    // lines give pages of 60, 60 and 10.
    AnswerPrintDialog(60 * lineHeight + lineHeight - 1, [&](const PRINTDLG& record) { asked = record; });

    Press(IdDone);

    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(asked.hwndOwner, nullptr);
    EXPECT_EQ(asked.Flags, 0x10Cu);
    ASSERT_EQ(headless::PrintedDocuments().size(), 1u);
    EXPECT_EQ(headless::PrintedDocuments()[0].jobName, "Orvand print capture");
    EXPECT_EQ(PdfPages(pdf), (std::vector<PageText>{CapturedLines(1, 60), CapturedLines(61, 60), CapturedLines(121, 10)}));
    EXPECT_TRUE(Boxes().empty());
    ExpectCaptureEnded(dialog);
    ReceiveLines(200, 1);
    EXPECT_EQ(printCapture.lineCount, 131u) << "nothing is captured after the end";
}

TEST_F(Capture, DoneRightAwayPrintsAnEmptyDocument) {
    StartCapture();
    const HWND dialog = printCapture.captureDialog;
    AnswerPrintDialog();
    Press(IdDone);
    EXPECT_EQ(printDialogs, 1);
    ASSERT_EQ(headless::PrintedDocuments().size(), 1u);
    // PdfPages ends a page at its form feed, so a blank page reads back as one empty PageText, not
    // as an empty list of pages.
    EXPECT_EQ(PdfPages(pdf), std::vector<PageText>{{}});  // one page, nothing on it
    ExpectCaptureEnded(dialog);
}

TEST_F(Capture, AbortEndsTheCaptureAtTheNextScrollWithoutPrinting) {
    // The answer would let a print succeed, so the zero dialogs and documents below show that none
    // was tried.
    AnswerPrintDialog();
    StartCapture();
    const HWND dialog = printCapture.captureDialog;
    ReceiveLines(1, 5);
    Press(IdAbort);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_TRUE(printCapture.active) << "active until the next line scrolls";
    Command(CmdPrintScreen);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Print Capture active\nPrint screen not possible");

    // The scroll of this sixth line closes the hidden dialog and the spool; until then the capture
    // still blocks Print screen.
    ReceiveLines(6, 1);

    ExpectCaptureEnded(dialog);
    EXPECT_EQ(printDialogs, 0);
    EXPECT_TRUE(headless::PrintedDocuments().empty());
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Capture, CancelledPrintDialogAfterDoneDiscardsSilently) {
    StartCapture();
    const HWND dialog = printCapture.captureDialog;
    ReceiveLines(1, 3);
    CancelPrintDialog();
    Press(IdDone);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(headless::PrintedDocuments().empty());
    ExpectCaptureEnded(dialog);
}

TEST_F(Capture, RefusedJobEndsTheCaptureAndGoesToStandardError) {
    StartCapture();
    const HWND dialog = printCapture.captureDialog;
    ReceiveLines(1, 3);
    jobError = "the queue is not accepting jobs";
    AnswerPrintDialog();
    ::testing::internal::CaptureStderr();
    // Stderr is captured around this click alone, so the text found comes from the print that Done
    // runs.
    Press(IdDone);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("the print job \"Orvand print capture\" failed: the queue is not accepting jobs"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(Boxes().empty());
    ExpectCaptureEnded(dialog);
}

TEST_F(Capture, CommandWhileCapturingKeepsTheOneCapture) {
    StartCapture();
    // Copied after the start, so that equal handles later show that the second command neither
    // reopened the dialog nor replaced the spool.
    const PrintCapture before = printCapture;
    ReceiveLines(1, 2);
    Command(CmdTogglePrintCapture);
    EXPECT_EQ(captureDialogs, 1);
    EXPECT_EQ(printCapture.captureDialog, before.captureDialog);
    EXPECT_EQ(printCapture.spool, before.spool);
    EXPECT_EQ(printCapture.lineCount, 2u);
}

TEST_F(Capture, LinesScrollingWhileThePrintRunsAreDropped) {
    const int lineHeight = PrinterLineHeight();
    StartCapture();
    ReceiveLines(1, 4);
    int dialogs = 0;
    headless::SetPrintDlgHandler([&](const PRINTDLG&, headless::PrintChoice& choice) {
        ++dialogs;
        // Runs inside the Done click, before the print has its answer, so the capture must already
        // have stopped taking lines when the dialog opens.
        ReceiveLines(100, 3);  // the host goes on sending while the Print dialog is open
        choice.outputFile = pdf;
        // Four captured lines fill exactly two pages of two; a single late line let through would
        // add a third page.
        choice.pageHeight = 2 * lineHeight;
        return TRUE;
    });
    Press(IdDone);
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(headless::PrintedDocuments().size(), 1u);
    EXPECT_EQ(PdfPages(pdf), (std::vector<PageText>{CapturedLines(1, 2), CapturedLines(3, 2)}));
    EXPECT_FALSE(printCapture.active);
}

}  // namespace

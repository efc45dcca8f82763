// Print screen: the lines the terminal window shows, on pages of the chosen
// printer, with the Printing dialog and every way the print can fail.
#include <strings.h>

#include <cstring>

#include "print/print.h"
#include "settings/settings.h"
#include "terminal/display.h"
#include "tests/unit/print/print_fixture.h"

namespace {

// These tests drive the Print screen command through the terminal window and read the outcome from
// the PDF, the recorded message boxes and the list of printed documents. A test first fills the
// buffer or arranges a failure, then installs its answers to the dialogs, and only then issues the
// command, because the dialogs come up while the command runs. Expected pages are built from the
// same buffer lines the command prints. The members are public so that the plain functions in the
// failure table can set up a test from outside the class.
class PrintScreen : public PrintingTest {
public:
    // Every buffer line names itself, with a mark in its last column.
    static void NumberLines() {
        // The mark in the last column keeps trimming from shortening a line, so a page that lost
        // its right edge would no longer match. The copy takes exactly ScreenColumns bytes and no
        // terminating null, which would spill into the cell after the line.
        for (int line = 0; line < BufferLines; ++line) {
            std::string text = "buffer line " + std::to_string(line);
            text.resize(ScreenColumns, ' ');
            text.back() = '|';
            std::memcpy(LineChars(line), text.data(), ScreenColumns);
        }
    }
    static std::string BufferLine(int line) {
        return Trimmed(std::string(reinterpret_cast<const char*>(LineChars(line)), ScreenColumns));
    }
    static PageText Lines(int first, int count) {
        PageText lines;
        for (int line = first; line < first + count; ++line) lines.push_back(BufferLine(line));
        return lines;
    }
    // Remembers the Printing dialog and how the terminal window stood while it was open.
    void WatchPrintingDialog(std::function<void(HWND)> also = {}) {
        // The handler outlives this call, so it holds its own copy of `also`. Other dialogs reach
        // it too, hence the check of the name, which ignores case.
        headless::SetDialogHandler([this, also](const char* name, HWND dialog) {
            if (strcasecmp(name, "print") != 0) return;
            printingDialog = dialog;
            windowEnabledWhilePrinting = IsWindowEnabled(hwnd);
            if (also) also(dialog);
        });
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const headless::MessageBoxRecord& box : Boxes()) texts.push_back(box.text);
        return texts;
    }

    HWND printingDialog = nullptr;
    // Starts as TRUE so that the check for a disabled window fails if the handler never ran.
    BOOL windowEnabledWhilePrinting = TRUE;
};

TEST_F(PrintScreen, PrintsTheLinesShownAsPlainText) {
    NumberLines();
    std::memset(LineChars(110), ' ', ScreenColumns);  // a blank line in the middle
    // Bold and reverse lines are among those printed; the font count further down shows that they
    // bring in no second font.
    std::memset(LineAttrs(101), AttrBold, ScreenColumns);
    std::memset(LineAttrs(102), AttrReverse, ScreenColumns);
    headless::Scroll(hwnd, WORD(SB_THUMBPOSITION), 100);
    ASSERT_EQ(display.viewTop, 100);
    PRINTDLG asked;
    AnswerPrintDialog(3508, [&](const PRINTDLG& record) { asked = record; });
    WatchPrintingDialog();

    Command(CmdPrintScreen);

    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(asked.lStructSize, 52u);
    EXPECT_EQ(asked.hwndOwner, hwnd);
    EXPECT_EQ(asked.Flags, 0x10Cu);
    EXPECT_EQ(asked.nCopies, 1);
    // The scrolled-back lines, all 80 columns of each, one font for all of them.
    EXPECT_EQ(PdfPages(pdf), std::vector<PageText>{Lines(100, 24)});
    EXPECT_EQ(BufferLine(100).size(), 80u);
    // pdffonts prints two heading lines before its list, so tail starts at the third and wc counts
    // the fonts alone.
    const std::string fonts = CommandOutput("pdffonts '" + pdf + "' | tail -n +3 | wc -l");
    EXPECT_EQ(fonts, "1\n");
    // The window is disabled exactly while the Printing dialog exists.
    ASSERT_NE(printingDialog, nullptr);
    EXPECT_FALSE(windowEnabledWhilePrinting);
    EXPECT_FALSE(IsWindow(printingDialog));
    EXPECT_EQ(printing.printingDialog, nullptr);
    EXPECT_TRUE(IsWindowEnabled(hwnd));
}

// The counts in `pages` add up to the 24 lines shown: with 10 lines to a page they are 10, 10 and
// 4.
struct PaginationCase {
    int linesPerPage;
    std::vector<int> pages;  // lines on each page
};
const PaginationCase PaginationCases[] = {
    {24, {24}}, {23, {23, 1}}, {10, {10, 10, 4}}, {1, std::vector<int>(24, 1)},
};

TEST_F(PrintScreen, ContinuesOnFurtherPagesWhenFewerLinesFit) {
    const int lineHeight = PrinterLineHeight();
    NumberLines();
    for (const PaginationCase& c : PaginationCases) {
        SCOPED_TRACE(std::to_string(c.linesPerPage) + " lines a page");
        // The page is half a line taller than the lines it should hold, so a partly fitting line
        // must move to the next page. For 10 lines the height is 10.5 line heights, and an 11th
        // line would show rounding up.
        AnswerPrintDialog(c.linesPerPage * lineHeight + lineHeight / 2);
        Command(CmdPrintScreen);
        std::vector<PageText> expected;
        // The line number carries over from page to page, so a line repeated or skipped at a page
        // break shows up. With 10 lines a page, the pages start at LiveViewTop, then 10 and 20
        // lines further on.
        int line = LiveViewTop;
        for (int count : c.pages) {
            expected.push_back(Lines(line, count));
            line += count;
        }
        EXPECT_EQ(PdfPages(pdf), expected);
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(PrintScreen, IsRefusedWhileACaptureIsActive) {
    Command(CmdTogglePrintCapture);
    ASSERT_TRUE(printCapture.active);
    const PrintCapture before = printCapture;
    // The Print dialog is given an answer although it must not appear: the count of zero below
    // then shows that the refusal comes before the dialog.
    AnswerPrintDialog();

    Command(CmdPrintScreen);

    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, hwnd);
    EXPECT_EQ(Boxes()[0].text, "Print Capture active\nPrint screen not possible");
    EXPECT_EQ(Boxes()[0].caption, "orvandale");
    EXPECT_EQ(Boxes()[0].style, MB_ICONINFORMATION);
    EXPECT_EQ(printDialogs, 0);
    EXPECT_TRUE(printCapture.active);
    EXPECT_EQ(printCapture.spool, before.spool);
    EXPECT_TRUE(IsWindowVisible(printCapture.captureDialog));
}

struct FailureCase {
    const char* label;
    // A plain function pointer takes only lambdas without captures, so the running test is passed
    // in as an argument.
    void (*arrange)(PrintScreen& test);
    std::vector<std::string> boxes;
    bool quitPending = false;  // a quit met while printing stays for the message loop
    bool handedOn = false;     // the document reached the print system before the program stopped waiting
};
const FailureCase FailureCases[] = {
    {"Cancel in the Print dialog", [](PrintScreen& t) { t.CancelPrintDialog(); }, {"Print Error"}},
    {"Cancel in the Printing dialog while lines are drawn",
     [](PrintScreen& t) {
         t.AnswerPrintDialog();
         // The message is posted, not sent, so the dialog gets it only when the printing code next
         // handles messages, with the job already under way.
         t.WatchPrintingDialog([](HWND dialog) { PostMessage(dialog, WM_COMMAND, IdCancel, 0); });
     },
     {"Print Error"}},
    {"the program ends while lines are drawn",
     [](PrintScreen& t) {
         t.AnswerPrintDialog();
         t.WatchPrintingDialog([](HWND) { PostQuitMessage(0); });
     },
     {"Print Error"}, true},
    {"EndDoc fails",
     [](PrintScreen& t) {
         t.pdf = t.home + "/no such folder/printed.pdf";
         t.AnswerPrintDialog();
     },
     {"end doc problem", "Print Error"}},
    {"the print system refuses the job after EndDoc has handed it on",
     [](PrintScreen& t) {
         t.jobError = "the queue is not accepting jobs";
         t.AnswerPrintDialog();
     },
     {"end doc problem", "Print Error"}},
    {"the program ends while the print system takes the job",
     [](PrintScreen& t) {
         t.whileSent = [] { PostQuitMessage(0); };
         t.AnswerPrintDialog();
     },
     {"end doc problem", "Print Error"}, true, true},
    {"Cancel in the Printing dialog while the print system takes the job",
     [](PrintScreen& t) {
         // This case does not watch the dialog, so it takes the handle from the program's own
         // `printing` state, which must still be set while the job is being sent.
         t.whileSent = [] { PostMessage(printing.printingDialog, WM_COMMAND, IdCancel, 0); };
         t.AnswerPrintDialog();
     },
     {"end doc problem", "Print Error"}, false, true},
};

TEST_F(PrintScreen, FailuresShowPrintErrorAndPrintNothing) {
    for (const FailureCase& c : FailureCases) {
        SCOPED_TRACE(c.label);
        // The framework has already run SetUp once, so each case tears that down and starts
        // afresh; the framework's final TearDown then matches the last SetUp. `printingDialog`
        // belongs to this class and is cleared by hand, or a handle from the previous case would
        // be checked again.
        TearDown();
        SetUp();
        printingDialog = nullptr;
        c.arrange(*this);

        Command(CmdPrintScreen);

        EXPECT_EQ(BoxTexts(), c.boxes);
        ASSERT_FALSE(Boxes().empty());
        const headless::MessageBoxRecord& error = Boxes().back();
        EXPECT_EQ(error.owner, hwnd);
        EXPECT_EQ(error.caption, "orvand");
        EXPECT_EQ(error.style, MB_ICONEXCLAMATION);
        // Two boxes mean that EndDoc failed: its own box comes first, without owner or caption,
        // and the usual error box follows.
        if (c.boxes.size() == 2) {
            EXPECT_EQ(Boxes()[0].owner, nullptr);
            EXPECT_EQ(Boxes()[0].caption, "");
            EXPECT_EQ(Boxes()[0].style, MB_OK);
        }
        if (!c.handedOn) {
            EXPECT_TRUE(headless::PrintedDocuments().empty());
            EXPECT_FALSE(FileExists(pdf));
        }
        EXPECT_TRUE(IsWindowEnabled(hwnd));
        EXPECT_EQ(printing.printingDialog, nullptr);
        // Still null in the cases that do not watch the dialog, where there is no handle to check.
        if (printingDialog) {
            EXPECT_FALSE(IsWindow(printingDialog));
        }
        EXPECT_EQ(headless::QuitPending(), c.quitPending);
    }
}

TEST_F(PrintScreen, MessagesOfTheProgramAreHandledWhileItPrints) {
    AnswerPrintDialog();
    const uint16_t wrap = settings.wrap;
    WatchPrintingDialog([this](HWND) { PostMessage(hwnd, WM_COMMAND, CmdWrap, 0); });
    Command(CmdPrintScreen);
    ASSERT_NE(printingDialog, nullptr);
    EXPECT_NE(settings.wrap, wrap) << "the command posted while printing was carried out";
    EXPECT_EQ(headless::PrintedDocuments().size(), 1u);
}

TEST_F(PrintScreen, EndDocWaitsForTheJobsOutcomeAndHandlesMessagesMeanwhile) {
    const uint16_t wrap = settings.wrap;
    whileSent = [this] { PostMessage(hwnd, WM_COMMAND, CmdWrap, 0); };
    // The refusal makes the program show a box as soon as EndDoc has failed. The box handler uses
    // that moment to record the wrap setting and whether the dialog is still up; after the command
    // has returned it would be too late to tell.
    jobError = "refused";
    AnswerPrintDialog();
    uint16_t wrapAtFirstBox = wrap;
    bool dialogUpAtFirstBox = false;
    headless::SetMessageBoxHandler([&](const headless::MessageBoxRecord& box) {
        if (box.text == "end doc problem") {
            wrapAtFirstBox = settings.wrap;
            dialogUpAtFirstBox = IsWindow(printing.printingDialog);
        }
        return IDOK;
    });
    Command(CmdPrintScreen);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"end doc problem", "Print Error"}));
    EXPECT_NE(wrapAtFirstBox, wrap) << "the command posted while the job was sent was carried out before EndDoc returned";
    EXPECT_TRUE(dialogUpAtFirstBox) << "the Printing dialog stays up until the outcome is known";
}

struct JobNameCase {
    const char* title;
    const char* jobName;
};
// The prefix "Orvandale -- " takes 13 of the 31 characters, which leaves 18 for the title. The
// 18-character title fits whole, and the 19-character one loses just its final dot.
constexpr JobNameCase JobNameCases[] = {
    {"Session", "Orvandale -- Session"},
    {"eighteen.chars.org", "Orvandale -- eighteen.chars.org"},
    {"nineteen.chars.org.", "Orvandale -- nineteen.chars.org"},
    {"a.much.longer.host.name.example.org", "Orvandale -- a.much.longer.host"},
};

TEST_F(PrintScreen, JobNameIsTheTitleCutTo31Characters) {
    for (const JobNameCase& c : JobNameCases) {
        SCOPED_TRACE(c.title);
        SetWindowText(hwnd, c.title);
        AnswerPrintDialog();
        // Documents pile up over the loop, so each case checks for one more than before and then
        // looks at the newest.
        const size_t printed = headless::PrintedDocuments().size();
        Command(CmdPrintScreen);
        ASSERT_EQ(headless::PrintedDocuments().size(), printed + 1);
        EXPECT_EQ(headless::PrintedDocuments().back().jobName, c.jobName);
    }
}

}  // namespace

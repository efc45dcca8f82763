// The clipboard round trip, help requests and beeps.
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "tests/unit/platform/window_fixture.h"

namespace {

// Checks the clipboard, the primary selection, and the help and beep calls against the headless
// layer. Text goes in as a global memory block, which then belongs to the layer and is freed when
// another replaces it. Paste and PrimaryText read the block back, while the headless calls show or
// set the same text from outside. The clipboard has to be opened before use and closed after it;
// the primary selection has no such step.
class Clipboard : public LayerTest {};

// The extra byte is for the terminating zero: "row one\r\n" needs 10. The block is unlocked again
// before it is returned, as the clipboard takes it unlocked, and it is the caller's until then.
HGLOBAL TextBlock(const char* text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(std::strlen(text) + 1));
    std::strcpy(static_cast<char*>(GlobalLock(block)), text);
    GlobalUnlock(block);
    return block;
}

// Copies the text before closing, since the block belongs to the clipboard and may go afterwards.
// "(none)" tells a missing text from an empty one.
std::string Paste(HWND hwnd) {
    std::string text = "(none)";
    OpenClipboard(hwnd);
    if (HGLOBAL data = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST_F(Clipboard, CopiedTextReachesTheClipboardAndComesBack) {
    HWND hwnd = MakeWindow();
    EXPECT_EQ(Paste(hwnd), "(none)") << "an empty clipboard";
    ASSERT_TRUE(OpenClipboard(hwnd));
    EXPECT_FALSE(OpenClipboard(hwnd)) << "already open";
    EmptyClipboard();
    HGLOBAL first = TextBlock("row one\r\n");
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    HGLOBAL second = TextBlock("row two\r\n");
    SetClipboardData(CF_TEXT, second);
    // A size of 0 is how a freed handle shows.
    EXPECT_EQ(GlobalSize(first), 0u) << "the replaced block was freed";
    CloseClipboard();
    EXPECT_EQ(headless::ClipboardText(), "row two\r\n");
    EXPECT_EQ(Paste(hwnd), "row two\r\n");

    headless::SetClipboardText("from elsewhere");
    EXPECT_EQ(Paste(hwnd), "from elsewhere");
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "only while open";
}

std::string PrimaryText() {
    HGLOBAL data = GetPrimarySelectionData(CF_TEXT);
    if (!data) return "(none)";
    std::string text = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
    return text;
}

TEST_F(Clipboard, PrimarySelectionIsATextBesideTheClipboard) {
    EXPECT_EQ(PrimaryText(), "(none)");
    HGLOBAL first = TextBlock("selected\r\n");
    EXPECT_EQ(SetPrimarySelectionData(CF_TEXT, first), first);
    SetPrimarySelectionData(CF_TEXT, TextBlock("selected again\r\n"));
    EXPECT_EQ(GlobalSize(first), 0u) << "the replaced block was freed";
    EXPECT_EQ(headless::PrimarySelection().text, "selected again\r\n");
    EXPECT_EQ(PrimaryText(), "selected again\r\n");
    EXPECT_FALSE(headless::ClipboardHasText()) << "the clipboard is another selection";

    headless::SetPrimarySelection("from elsewhere");
    EXPECT_EQ(PrimaryText(), "from elsewhere");
    EXPECT_EQ(GetPrimarySelectionData(2), nullptr) << "text only";
}

TEST_F(Clipboard, HelpAndBeepsAreRecorded) {
    HWND hwnd = MakeWindow();
    EXPECT_TRUE(WinHelp(hwnd, "orvand.hlp", HELP_INDEX, 0));
    EXPECT_TRUE(WinHelp(hwnd, "", HELP_HELPONHELP, 0));
    const auto& requests = headless::HelpRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].file, "orvand.hlp");
    EXPECT_EQ(requests[0].command, HELP_INDEX);
    EXPECT_EQ(requests[1].command, HELP_HELPONHELP);
    MessageBeep(0);
    EXPECT_EQ(headless::BeepCount(), 1);
}

}  // namespace

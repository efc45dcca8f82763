// The dialog manager: modal and modeless dialogs from templates, the dialog
// keys, control state and notifications, and message boxes.
#include <string>

#include "platform/resource.h"
#include "tests/unit/platform/window_fixture.h"

namespace {

// Drives the dialog manager with a small set of templates and a dialog procedure that logs what it
// receives. A modal call returns only when its dialog has ended, so the user's part is set up
// beforehand: the dialog handler acts when the dialog opens, the idle handler when its loop has
// run out of messages. Modeless dialogs return at once and are driven by PumpDialog. Afterwards
// the tests compare the log, the return value, and the state of the owner, which has to be usable
// again when a modal dialog ends.
constexpr int IdOk = 100, IdCancel = 101, IdGroup = 102, IdWrap = 2001, IdVax = 2002, IdEdit = 300, IdCombo = 200,
              IdList = 500, IdPreview = 400;

constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
// The order counts, as Tab follows it and OK, being first, gets the first focus. The disabled
// check box and the group box without WS_TABSTOP are there to be passed over. "Preview" is a
// window class that SetUp registers; without that, creating this dialog would fail as BROKEN does.
constexpr DialogItemTemplate setupItems[] = {
    {kButtonClass, "OK", IdOk, 190, 75, 37, 14, Child | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {kButtonClass, "Cancel", IdCancel, 145, 75, 37, 14, Child | WS_TABSTOP | BS_PUSHBUTTON},
    {kButtonClass, "Terminal Settings", IdGroup, 5, 5, 220, 66, Child | BS_GROUPBOX},
    {kButtonClass, "Wrap", IdWrap, 10, 17, 56, 12, Child | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP},
    {kButtonClass, "Vax DEL key", IdVax, 10, 29, 53, 12, Child | WS_TABSTOP | BS_AUTOCHECKBOX | WS_DISABLED},
    {kEditClass, "", IdEdit, 9, 33, 25, 12, Child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {kComboBoxClass, "", IdCombo, 9, 13, 89, 72, Child | WS_TABSTOP | CBS_DROPDOWN},
    {kListBoxClass, "", IdList, 8, 13, 87, 96, Child | WS_TABSTOP | LBS_NOTIFY},
    {kStaticClass, "orvandale", -1, 9, 3, 21, 20, Child | SS_ICON},
    {"Preview", "", IdPreview, 70, 16, 90, 23, Child | WS_BORDER},
};
constexpr DialogItemTemplate splashItems[] = {
    {kStaticClass, "Orvandale", -1, 45, 2, 89, 8, Child | SS_CENTER},
};
// The template itself is found, so creation has to fail on the class of its control.
constexpr DialogItemTemplate brokenItems[] = {
    {"NoSuchClass", "", 1, 0, 0, 10, 10, Child},
};
constexpr DWORD ModalStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// Names are in upper case while the tests ask for "setup" and "splash", so the look-up must ignore
// case. SPLASH has WS_VISIBLE and shows at once; SETUP has not, so a modeless one stays hidden
// until ShowWindow.
constexpr DialogTemplate dialogTemplates[] = {
    {"SETUP", "Setup", 24, 74, 229, 92, ModalStyle, setupItems},
    {"SPLASH", nullptr, 83, 91, 140, 47, WS_POPUP | WS_BORDER | WS_VISIBLE, splashItems},
    {"BROKEN", "Broken", 0, 0, 50, 50, ModalStyle, brokenItems},
};
constexpr uint32_t iconPixel[] = {0xFF000000};
// Gives the icon control in SETUP something to find by name; one pixel is enough for that.
constexpr IconResource icons[] = {{"ORVANDALE", 1, 1, iconPixel}};
const ResourceSet dialogResources{{}, {}, dialogTemplates, {}, icons};

// A dialog procedure like the program's: OK ends with 1, Cancel with 0, every
// other command (IDCANCEL from Escape among them) is accepted and ignored.
struct DialogLog {
    std::vector<Recorded> messages;
    // The answer to WM_INITDIALOG. TRUE lets the dialog manager put the focus on the first tab
    // stop; FALSE says that the procedure has set it and it must be left alone.
    BOOL initResult = TRUE;
};
// Global because a dialog procedure is a plain function that cannot carry a test's state. SetUp
// clears it, and tests that run several dialogs clear it again for each.
DialogLog dialogLog;

// Logs before it acts, so the command that ends a dialog is in the log too. FALSE leaves a message
// to the dialog manager's own handling.
BOOL TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogLog.messages.push_back({dialog, message, wParam, lParam});
    if (message == WM_INITDIALOG) return dialogLog.initResult;
    if (message != WM_COMMAND) return FALSE;
    // EndDialog does not destroy a modal dialog on the spot. The procedure still returns normally,
    // and the loop ends the dialog afterwards with this value as its result.
    if (LOWORD(wParam) == IdOk) EndDialog(dialog, 1);
    if (LOWORD(wParam) == IdCancel) EndDialog(dialog, 0);
    return TRUE;
}

// Keeps the control id from the low word and drops the notification code, so CBN_SELCHANGE and
// CBN_EDITCHANGE both appear as IdCombo. Tests that need the code look at wParam in the log.
std::vector<int> Commands() {
    std::vector<int> ids;
    for (const Recorded& r : dialogLog.messages)
        if (r.message == WM_COMMAND) ids.push_back(LOWORD(r.wParam));
    return ids;
}

int CountOf(UINT message) {
    int count = 0;
    for (const Recorded& r : dialogLog.messages) count += r.message == message;
    return count;
}

class Dialogs : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        dialogLog = {};
        instance = CreateModuleInstance(&dialogResources);
        WNDCLASS wc;
        // Messages to the preview control go to the recorder, which is how its WM_CREATE and
        // WM_PAINT can be counted.
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "Preview";
        ASSERT_TRUE(RegisterClass(&wc));
        owner = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400);
        // Delivers what creating the owner has queued, so that it is not left for the loop of a
        // dialog.
        headless::Pump();
    }
    // A modeless dialog driven the way a modal loop drives it.
    void PumpDialog(HWND dialog) {
        MSG msg;
        // IsDialogMessage sees each message first, because Tab, Enter and Escape are its business.
        // What it has handled must not be dispatched again.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    }
    static std::string Text(HWND dialog, int id) {
        char buffer[100];
        GetDlgItemText(dialog, id, buffer, sizeof buffer);
        return buffer;
    }
    static int FocusId() { return GetDlgCtrlID(GetFocus()); }

    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
};

TEST_F(Dialogs, DialogBoxRunsUntilEndDialogAndReturnsItsValue) {
    struct Case {
        int button, result;
    };
    for (const Case c : {Case{IdOk, 1}, Case{IdCancel, 0}}) {
        SCOPED_TRACE(c.button);
        dialogLog = {};
        HWND shown = nullptr;
        std::string name;
        // Runs inside DialogBox while the dialog is up. The disabled owner and the active dialog
        // can be checked only here, as both are undone by the time the call returns.
        headless::SetDialogHandler([&](const char* templateName, HWND dialog) {
            shown = dialog;
            name = templateName;
            EXPECT_EQ(CountOf(WM_INITDIALOG), 1) << "initialised before the handler runs";
            EXPECT_FALSE(IsWindowEnabled(owner)) << "the owner is disabled while the dialog runs";
            EXPECT_TRUE(IsWindowVisible(dialog));
            EXPECT_EQ(GetActiveWindow(), dialog);
            // The click sends the command on which TestDialogProc ends the dialog; without it the
            // loop would go on waiting.
            headless::ClickButton(dialog, c.button);
        });
        EXPECT_EQ(DialogBox(instance, "setup", owner, TestDialogProc), c.result);
        EXPECT_EQ(name, "SETUP");
        EXPECT_EQ(CountOf(WM_INITDIALOG), 1);
        EXPECT_FALSE(IsWindow(shown)) << "destroyed when it ended";
        // The owner has to be enabled before the dialog is destroyed, or Windows would pass the
        // activation to some other window.
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), owner) << "the activation returns to the owner";
    }
}

// The result -1 stays apart from the 0 and 1 that the procedure gives. In both modal cases the
// handler must not run and the owner must not stay disabled, which would lock the user out.
TEST_F(Dialogs, AMissingTemplateOrControlClassGivesMinusOne) {
    bool handled = false;
    headless::SetDialogHandler([&](const char*, HWND) { handled = true; });
    EXPECT_EQ(DialogBox(instance, "nosuchdialog", owner, TestDialogProc), -1);
    EXPECT_EQ(DialogBox(instance, "broken", owner, TestDialogProc), -1);
    EXPECT_EQ(CreateDialog(instance, "nosuchdialog", owner, TestDialogProc), nullptr);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

struct KeyCase {
    const char* label;
    int focus;  // control given the focus first
    WORD key;
    std::vector<int> commands;  // received by the dialog procedure
    bool stayedOpen;            // the loop went idle with the dialog still open
    int result;
};

TEST_F(Dialogs, EnterPressesTheDefaultOrFocusedButtonAndEscapeSendsCancel) {
    // In the rows with stayedOpen set, the key does not end the dialog, so the idle handler clicks
    // Cancel. That is why IdCancel follows as the last command and the result is 0. IDCANCEL is
    // the system's id that Escape sends; IdCancel is this template's button.
    const KeyCase cases[] = {
        {"Enter in a check box presses the default button", IdWrap, VK_RETURN, {IdOk}, false, 1},
        {"Enter on a push button presses it", IdCancel, VK_RETURN, {IdCancel}, false, 0},
        {"Enter in the combo box presses the default button", IdCombo, VK_RETURN, {IdOk}, false, 1},
        {"Escape sends IDCANCEL, which the procedure ignores", IdWrap, VK_ESCAPE, {IDCANCEL, IdCancel}, true, 0},
        {"Space toggles the focused check box", IdWrap, VK_SPACE, {IdWrap, IdCancel}, true, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.label);
        dialogLog = {};
        bool stayedOpen = false;
        headless::SetDialogHandler([&](const char*, HWND dialog) {
            SetFocus(GetDlgItem(dialog, c.focus));
            headless::PressKey(c.key);
        });
        // Ends a dialog that its key left open; DialogBox would otherwise not return.
        headless::SetDialogIdleHandler([&](HWND dialog) {
            stayedOpen = true;
            headless::ClickButton(dialog, IdCancel);
        });
        EXPECT_EQ(DialogBox(instance, "setup", owner, TestDialogProc), c.result);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(stayedOpen, c.stayedOpen);
    }
}

TEST_F(Dialogs, TabMovesTheFocusAlongTheEnabledTabStops) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FocusId(), IdOk) << "WM_INITDIALOG returned TRUE: the first tab stop";
    std::vector<int> visited;
    // There are six enabled tab stops, so the sixth Tab comes round to OK again.
    for (int i = 0; i < 6; ++i) {
        headless::PressKey(VK_TAB);
        PumpDialog(dialog);
        visited.push_back(FocusId());
    }
    // The disabled check box and the group box without a tab stop are passed over.
    EXPECT_EQ(visited, (std::vector<int>{IdCancel, IdWrap, IdEdit, IdCombo, IdList, IdOk}));
    // From the first stop Shift+Tab goes round the other way, to the last one.
    headless::PressKey(VK_TAB, headless::Shift);
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), IdList);
}

TEST_F(Dialogs, AProcedureThatSetsTheFocusKeepsIt) {
    dialogLog.initResult = FALSE;
    headless::SetDialogHandler([](const char*, HWND dialog) { EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IdCombo)); });
    // Sets the focus and then passes the message on, so the log and initResult work as for the
    // other dialogs.
    HWND dialog = CreateDialog(instance, "setup", owner, [](HWND d, UINT message, WPARAM w, LPARAM l) -> BOOL {
        if (message == WM_INITDIALOG) SetFocus(GetDlgItem(d, IdCombo));
        return TestDialogProc(d, message, w, l);
    });
    // The dialog was created hidden. Showing it activates it, which is the moment when the chosen
    // focus could be lost.
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(FocusId(), IdCombo) << "activation restores the focus the procedure chose";
}

TEST_F(Dialogs, DialogUnitsBecomePixelsFromTheOwnersClientOrigin) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    // Base units 8 by 16: one dialog unit is two pixels each way. The owner's
    // client area starts at 104,124 (frame 4, caption 20).
    RECT outer, client, button;
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &client);
    // 24 units are 48 pixels, so the left edge is at 152; 74 units are 148, so the top is at 272.
    EXPECT_EQ(outer.left, 104 + 24 * 2);
    EXPECT_EQ(outer.top, 124 + 74 * 2);
    // The size in the template is that of the client area, here 458 by 184 pixels. Frame and
    // caption come on top of it.
    EXPECT_EQ(client.right, 229 * 2);
    EXPECT_EQ(client.bottom, 92 * 2);
    GetWindowRect(GetDlgItem(dialog, IdOk), &button);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    // GetWindowRect gives screen coordinates, so the dialog's client origin is taken off to
    // compare with the template.
    EXPECT_EQ(button.left - origin.x, 190 * 2);
    EXPECT_EQ(button.top - origin.y, 75 * 2);
    EXPECT_EQ(button.right - button.left, 37 * 2);
    EXPECT_EQ(button.bottom - button.top, 14 * 2);

    HWND unowned = CreateDialog(instance, "setup", nullptr, TestDialogProc);
    GetWindowRect(unowned, &outer);
    EXPECT_EQ(outer.left, 24 * 2) << "screen coordinates without an owner";
}

TEST_F(Dialogs, ComboAndListBoxesKeepTheirItemsTextAndSelection) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    HWND combo = GetDlgItem(dialog, IdCombo);
    for (const char* host : {"alpha", "beta", "gamma"}) SendMessage(combo, CB_ADDSTRING, 0, LPARAM(host));
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    SetWindowText(combo, "typed");
    EXPECT_EQ(Text(dialog, IdCombo), "typed");
    char entry[20];
    // Index 1 is "beta" with 4 characters. The length leaves out the terminating zero, so a buffer
    // needs one byte more.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 1, 0), 4);
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 1, LPARAM(entry)), 4);
    EXPECT_STREQ(entry, "beta");
    // Three entries have the indices 0 to 2, so 3 is the first that fails. Typing into the edit
    // part has selected nothing either, as the next line shows.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 3, LPARAM(entry)), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(Text(dialog, IdCombo), "gamma") << "the selection shows in the edit part";

    // Acts as the user, so the dialog is notified. A selection set by the program with
    // CB_SETCURSEL sends no such notice.
    headless::SelectItem(dialog, IdCombo, 0);
    EXPECT_EQ(Text(dialog, IdCombo), "alpha");
    ASSERT_FALSE(dialogLog.messages.empty());
    const Recorded& selected = dialogLog.messages.back();
    // The low word has the control id and the high word the notification code; lParam is the
    // handle of the control.
    EXPECT_EQ(selected.wParam, MAKEWPARAM(IdCombo, CBN_SELCHANGE));
    EXPECT_EQ(selected.lParam, reinterpret_cast<LPARAM>(combo));
    headless::EditControlText(dialog, IdCombo, "myhost");
    EXPECT_EQ(dialogLog.messages.back().wParam, MAKEWPARAM(IdCombo, CBN_EDITCHANGE));
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);

    EXPECT_EQ(SendDlgItemMessage(dialog, IdList, LB_GETCURSEL, 0, 0), LB_ERR) << "nothing selected at first";
    SendDlgItemMessage(dialog, IdList, LB_ADDSTRING, 0, LPARAM("one"));
    SendDlgItemMessage(dialog, IdList, LB_ADDSTRING, 0, LPARAM("two"));
    EXPECT_EQ(SendDlgItemMessage(dialog, IdList, LB_GETCOUNT, 0, 0), 2);
    headless::DoubleClickItem(dialog, IdList, 1);
    const LRESULT chosen = SendDlgItemMessage(dialog, IdList, LB_GETCURSEL, 0, 0);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(SendDlgItemMessage(dialog, IdList, LB_GETTEXTLEN, WPARAM(chosen), 0), 3);
    SendDlgItemMessage(dialog, IdList, LB_GETTEXT, WPARAM(chosen), LPARAM(entry));
    EXPECT_STREQ(entry, "two");
    // A double click first selects the entry and then reports itself, so it leaves two notices.
    // The queries made since then add none, so these are still the last two in the log.
    const size_t n = dialogLog.messages.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(dialogLog.messages[n - 2].wParam, MAKEWPARAM(IdList, LBN_SELCHANGE));
    EXPECT_EQ(dialogLog.messages[n - 1].wParam, MAKEWPARAM(IdList, LBN_DBLCLK));
    // An index of -1 clears the selection. LB_ERR is the normal answer to that and does not mean
    // that it failed.
    EXPECT_EQ(SendDlgItemMessage(dialog, IdList, LB_SETCURSEL, WPARAM(-1), 0), LB_ERR);
    EXPECT_EQ(SendDlgItemMessage(dialog, IdList, LB_GETCURSEL, 0, 0), LB_ERR);
}

// Keys in a list box move its selection as on the original list box, and
// notify the dialog only when the selection changes.
struct ListKeyCase {
    const char* label;
    int from;  // LB_SETCURSEL first; -1 for nothing selected
    WORD key;
    unsigned modifiers;
    int selected;  // LB_GETCURSEL afterwards
};
// The entries are alpha, beta, gamma and Bravo at 0 to 3. 'B' with beta selected starts looking at
// gamma and stops at Bravo, which gives 3. From Bravo it goes round to alpha, which does not
// match, and stops at beta, which gives 1.
constexpr ListKeyCase listKeyCases[] = {
    {"Down with nothing selected takes the first", -1, VK_DOWN, 0, 0},
    {"Up with nothing selected takes the first", -1, VK_UP, 0, 0},
    {"Down moves one on", 1, VK_DOWN, 0, 2},
    {"Up moves one back", 1, VK_UP, 0, 0},
    {"Down stays on the last", 3, VK_DOWN, 0, 3},
    {"End takes the last", -1, VK_END, 0, 3},
    {"Home takes the first", 2, VK_HOME, 0, 0},
    {"Page Down goes as far as the rows shown", 0, VK_NEXT, 0, 3},
    {"a letter takes the next entry that starts with it", -1, 'B', 0, 1},
    {"in either case, after the selected one", 1, 'B', 0, 3},
    {"and round to the start", 3, 'B', 0, 1},
    {"a letter that no entry starts with changes nothing", 2, 'Z', 0, 2},
    {"a key without a place changes nothing", -1, VK_F1, 0, -1},
};

TEST_F(Dialogs, KeysMoveAListBoxsSelection) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    ShowWindow(dialog, SW_SHOW);
    for (const char* item : {"alpha", "beta", "gamma", "Bravo"}) SendDlgItemMessage(dialog, IdList, LB_ADDSTRING, 0, LPARAM(item));
    SetFocus(GetDlgItem(dialog, IdList));
    for (const ListKeyCase& c : listKeyCases) {
        SCOPED_TRACE(c.label);
        SendDlgItemMessage(dialog, IdList, LB_SETCURSEL, WPARAM(c.from), 0);
        // Cleared after the starting selection is made, so the log holds what the key causes and
        // nothing else.
        dialogLog.messages.clear();
        headless::PressKey(c.key, c.modifiers);
        headless::Pump();
        EXPECT_EQ(SendDlgItemMessage(dialog, IdList, LB_GETCURSEL, 0, 0), c.selected < 0 ? LB_ERR : c.selected);
        // A key that leaves the selection where it was sends nothing: Down on the last entry goes
        // from 3 to 3 and expects an empty list.
        EXPECT_EQ(Commands(), c.selected == c.from ? std::vector<int>{} : std::vector<int>{IdList});
    }
}

TEST_F(Dialogs, CheckBoxesToggleWhenClickedAndNotWhenDisabled) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    CheckDlgButton(dialog, IdWrap, 2);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IdWrap), 1u) << "any stored value checks the box; it reads back as 1";
    dialogLog.messages.clear();
    // An automatic check box changes its own state; TestDialogProc does nothing for it except log
    // the command.
    headless::ClickButton(dialog, IdWrap);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IdWrap), 0u);
    ASSERT_EQ(Commands(), std::vector<int>{IdWrap});
    EXPECT_EQ(dialogLog.messages.back().wParam, MAKEWPARAM(IdWrap, BN_CLICKED));
    EXPECT_EQ(dialogLog.messages.back().lParam, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IdWrap)));

    dialogLog.messages.clear();
    headless::ClickButton(dialog, IdVax);
    headless::ClickButton(dialog, IdGroup);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IdVax), 0u);
    EXPECT_TRUE(Commands().empty()) << "a disabled box and a group box send nothing";
    EXPECT_FALSE(headless::ClickButton(dialog, 9999));
}

TEST_F(Dialogs, EditBoxesTakeTypedCharacters) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    SetDlgItemText(dialog, IdEdit, "23");
    SetFocus(GetDlgItem(dialog, IdEdit));
    // The characters go in at the end of "23": 4 and 5 make "2345", and the backspace leaves
    // "234". These are the three changes counted below; setting "23" from the program adds none.
    headless::TypeText("45\b");
    PumpDialog(dialog);
    EXPECT_EQ(Text(dialog, IdEdit), "234");
    EXPECT_EQ(Commands(), (std::vector<int>{IdEdit, IdEdit, IdEdit})) << "EN_CHANGE for each change";
    headless::EditControlText(dialog, IdEdit, "80");
    EXPECT_EQ(Text(dialog, IdEdit), "80");
}

// Closing a dialog is a request that arrives as IDCANCEL. TestDialogProc ignores it, so the window
// has to be there still.
TEST_F(Dialogs, CloseSendsCancelAndTheDialogMayStayOpen) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    headless::Close(dialog);
    PumpDialog(dialog);
    EXPECT_EQ(Commands(), std::vector<int>{IDCANCEL});
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(Dialogs, AModelessDialogReturnsAtOnceAndGoesWithItsOwner) {
    std::string name;
    headless::SetDialogHandler([&](const char* templateName, HWND) { name = templateName; });
    HWND splash = CreateDialog(instance, "splash", owner, TestDialogProc);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(name, "SPLASH");
    EXPECT_TRUE(IsWindowVisible(splash)) << "WS_VISIBLE in the template";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetParent(splash), owner);

    // For a modeless dialog this is not the end of the window. It stays until DestroyWindow, here
    // reached through its owner, since owned windows go with the window that owns them.
    EndDialog(splash, 1);
    EXPECT_TRUE(IsWindow(splash));
    EXPECT_FALSE(IsWindowVisible(splash)) << "EndDialog hides a modeless dialog";
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(splash));
}

TEST_F(Dialogs, AControlOfARegisteredClassIsAWindowOfItsOwnThatPaints) {
    HWND dialog = CreateDialog(instance, "setup", owner, TestDialogProc);
    HWND preview = GetDlgItem(dialog, IdPreview);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(Received(preview, WM_CREATE).size(), 1u);
    RECT client;
    GetClientRect(preview, &client);
    EXPECT_EQ(client.right, 90 * 2);
    EXPECT_EQ(client.bottom, 23 * 2);
    // The dialog is still hidden, so there is nothing to paint. Showing it makes the whole control
    // due, and one pass of messages paints it once.
    EXPECT_TRUE(Received(preview, WM_PAINT).empty());
    ShowWindow(dialog, SW_SHOW);
    headless::Pump();
    EXPECT_EQ(Received(preview, WM_PAINT).size(), 1u);
}

TEST_F(Dialogs, TheOwnerKeepsReceivingTimersWhileAModalDialogRuns) {
    SetTimer(owner, 1111, 1000, nullptr);
    int idles = 0;
    headless::SetDialogIdleHandler([&](HWND dialog) {
        // The first idle moves the clock on by the timer's full period and returns, so the loop
        // runs again and can dispatch WM_TIMER to the owner. The second idle ends the dialog.
        if (++idles == 1) {
            headless::AdvanceClock(1000);
            return;
        }
        headless::ClickButton(dialog, IdOk);
    });
    EXPECT_EQ(DialogBox(instance, "setup", owner, TestDialogProc), 1);
    EXPECT_EQ(Received(owner, WM_TIMER).size(), 1u);
}

// No EndDialog ran, so the result is 0. The quit must stay pending with its code, because the
// program's own loop, further out, has to end on it as well.
TEST_F(Dialogs, AQuitInsideTheModalLoopEndsItAndStaysPending) {
    headless::SetDialogHandler([](const char*, HWND) { PostQuitMessage(3); });
    EXPECT_EQ(DialogBox(instance, "setup", owner, TestDialogProc), 0);
    int code = 0;
    EXPECT_TRUE(headless::QuitPending(&code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// The dialog goes with its owner while its loop is still running, so the loop has to notice that
// its window is gone. One WM_DESTROY shows that it is not destroyed a second time on the way out.
TEST_F(Dialogs, DestroyingTheOwnerEndsItsModalDialog) {
    headless::SetDialogIdleHandler([this](HWND) { DestroyWindow(owner); });
    EXPECT_EQ(DialogBox(instance, "setup", owner, TestDialogProc), 0);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_EQ(CountOf(WM_DESTROY), 1);
}

// ---- Message boxes ----

TEST_F(Dialogs, MessageBoxesAreRecordedAndAnsweredByTheHandler) {
    EXPECT_EQ(MessageBox(nullptr, "Cannot initiate screen", "Error", MB_ICONHAND), IDOK) << "the default answer";
    bool ownerDisabled = false;
    // Runs while the box is open, when the owner is disabled. IDNO differs from the default
    // answer, so getting it back shows that the handler's value was used.
    headless::SetMessageBoxHandler([&](const headless::MessageBoxRecord&) {
        ownerDisabled = !IsWindowEnabled(owner);
        return IDNO;
    });
    SetFocus(owner);
    EXPECT_EQ(MessageBox(owner, "Connection closed", "Orvandale", MB_YESNO), IDNO);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetFocus(), owner) << "the focus comes back with the owner";
    const auto& boxes = headless::MessageBoxes();
    // Both boxes are in the list in the order they were opened, the one answered without a handler
    // included.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Cannot initiate screen");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].style, MB_ICONHAND);
    EXPECT_EQ(boxes[1].owner, owner);
    EXPECT_EQ(boxes[1].style, MB_YESNO);
}

// The terminal window went while a blocking connect waited, so the quit is
// posted before start-up shows why it ends: that box still waits for its answer.
TEST_F(Dialogs, AMessageBoxOpenedAfterTheQuitWaitsForItsAnswer) {
    PostQuitMessage(4);
    bool answered = false;
    headless::SetMessageBoxHandler([&](const headless::MessageBoxRecord&) {
        answered = true;
        return IDOK;
    });
    EXPECT_EQ(MessageBox(nullptr, "Cannot open the connection", "Error", MB_ICONHAND), IDOK);
    EXPECT_TRUE(answered);
    int code = 0;
    EXPECT_TRUE(headless::QuitPending(&code)) << "the quit comes after the box";
    EXPECT_EQ(code, 4);
}

TEST_F(Dialogs, AQuitWhileAMessageBoxIsOpenEndsItUnanswered) {
    // Stands in for the owner's window procedure: it posts the quit when WM_USER arrives and
    // claims that message alone, so others take their usual way.
    recorder.handle = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_USER) PostQuitMessage(5);
        return message == WM_USER;
    };
    PostMessage(owner, WM_USER, 0, 0);  // handled inside the box's loop
    bool answered = false;
    headless::SetMessageBoxHandler([&](const headless::MessageBoxRecord&) {
        answered = true;
        return IDOK;
    });
    // No button has the id 0, so a caller can tell a box ended by a quit from one that was
    // answered.
    EXPECT_EQ(MessageBox(owner, "Connection closed", "Orvandale", MB_OK), 0);
    EXPECT_FALSE(answered);
    int code = 0;
    EXPECT_TRUE(headless::QuitPending(&code));
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

}  // namespace

/*
 * Describes the user interface as constant tables and gathers them into one exported object at the
 * end. Inner tables stand before the tables that refer to them: items first, then the menu or
 * dialog that holds them, then the list of each kind. Items carry ids from resources/ids.h, and
 * those numbers come back in WM_COMMAND. The icon is drawn as text and turned into pixels during
 * compilation. Callers ask for resources by name.
 */
#include "resources/resources.h"

#include <array>

#include "platform/user.h"

namespace {

// ---- Menus ----
constexpr MenuItemTemplate Separator{nullptr, 0, MF_SEPARATOR};

// The text after \t is just a label. The key itself works through quickKeys, so a shortcut has to
// be changed in both places.
constexpr MenuItemTemplate connectionMenu[] = {
    {"&New Connection\tAlt-N", CmdNewConnection},
    Separator,
    {"&Print Screen\tAlt-P", CmdPrintScreen},
    {"&Toggle Print Capture\tAlt-T", CmdTogglePrintCapture},
    Separator,
    {"E&xit\tAlt-X", CmdExit},
};
constexpr MenuItemTemplate editMenu[] = {
    {"&Copy\tAlt-C", CmdCopy},
    {"&Paste\tAlt-V", CmdPaste},
};
// Show codes and Wrap start without a check mark; the main window sets and clears it later,
// finding the items by command id.
constexpr MenuItemTemplate setupMenu[] = {
    {"Show &codes", CmdShowCodes},
    {"&Wrap", CmdWrap},
    {"&Setup Dialog\tAlt-S", CmdSetupDialog},
};
constexpr MenuItemTemplate helpMenu[] = {
    {"&Index", CmdHelpIndex},
    {"&Using help", CmdUsingHelp},
    Separator,
    {"&About...", CmdAbout},
};
// An MF_POPUP entry opens its child table and sends no command, hence the id 0.
constexpr MenuItemTemplate telMenu[] = {
    {"&Connection", 0, MF_POPUP, connectionMenu},
    {"&Edit", 0, MF_POPUP, editMenu},
    {"&Setup", 0, MF_POPUP, setupMenu},
    {"&Help", 0, MF_POPUP, helpMenu},
};

// The leading separator is needed because the right-button handler inserts "Connect to" at
// position 0, above it. Properties shares its id with the Setup Dialog item, so both open the same
// dialog.
constexpr MenuItemTemplate popupItems[] = {
    Separator,
    {"Copy", CmdCopy},
    {"Paste", CmdPaste},
    Separator,
    {"Properties", CmdSetupDialog},
    Separator,
    {"Exit", CmdExit},
};
// TrackPopupMenu needs a popup, not a menu bar, so the handler takes the submenu at position 0.
// The popup must stay first here.
constexpr MenuItemTemplate popMenu[] = {
    {"Popup", 0, MF_POPUP, popupItems},
};

// Names are upper case here while the main window asks for "popmenu", so the lookup has to ignore
// case. The same holds for the dialogs.
constexpr MenuTemplate menus[] = {
    {"TELMENU", telMenu},
    {"POPMENU", popMenu},
};

// ---- Accelerators ----
constexpr AccelEntry quickKeys[] = {
    {FVIRTKEY | FALT, 'N', CmdNewConnection}, {FVIRTKEY | FALT, 'C', CmdCopy},
    {FVIRTKEY | FALT, 'V', CmdPaste},         {FVIRTKEY | FALT, 'P', CmdPrintScreen},
    {FVIRTKEY | FALT, 'X', CmdExit},          {FVIRTKEY | FALT, 'S', CmdSetupDialog},
    {FVIRTKEY | FALT, 'T', CmdTogglePrintCapture},
};
// With FVIRTKEY the letters are virtual-key codes, which equal upper-case ASCII. A lower-case 'n'
// (0x6E) would mean the decimal key of the number pad.
constexpr AccelTemplate accelerators[] = {
    {"QUICKKEYS", quickKeys},
};

// ---- Dialogs ----
constexpr DWORD ModalStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// The item styles below build on this one; without WS_VISIBLE a control would exist but stay
// hidden.
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
constexpr DWORD PushButton = Child | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD DefaultButton = Child | WS_TABSTOP | BS_DEFPUSHBUTTON;
// The automatic style flips the mark on a click, so the dialog procedure need not do it.
constexpr DWORD CheckBox = Child | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD Label = Child | SS_LEFT;
constexpr DWORD Centred = Child | SS_CENTER;
// For SS_ICON the item's text is the name of an icon resource, not a caption.
constexpr DWORD Icon = Child | SS_ICON;
// Fills its whole rectangle, so a line is an item one unit wide or high.
constexpr DWORD BlackLine = Child | SS_BLACKRECT;

// The numbers after the id are x, y, width and height in dialog units. The vertical line at x 89
// starts where the upper one ends (5 + 84) and reaches down to the lower one (5 + 69 = 74). The
// version text is repeated in splashItems and in VersionText of shell/app.h; keep the three equal.
constexpr DialogItemTemplate aboutItems[] = {
    {kButtonClass, "OK", IdOk, 99, 54, 38, 14, DefaultButton},
    {kStaticClass, "Orvandale", -1, 5, 27, 83, 8, Centred},
    {kStaticClass, "orvandale", -1, 9, 3, 21, 20, Icon},
    {kStaticClass, "", -1, 5, 27, 84, 1, BlackLine},
    {kStaticClass, "", -1, 89, 5, 1, 69, BlackLine},
    {kStaticClass, "", -1, 4, 74, 145, 1, BlackLine},
    {kStaticClass, "version", -1, 5, 35, 82, 8, Centred},
    {kStaticClass, "0.9.0.2", IdVersion, 5, 45, 78, 8, Centred},
};

// There is no button to press: the main window's timer closes this window.
constexpr DialogItemTemplate splashItems[] = {
    {kStaticClass, "Orvandale", -1, 45, 2, 89, 8, Centred},
    {kStaticClass, "orvandale", -1, 10, 10, 21, 18, Icon},
    {kStaticClass, "0.9.0.2", -1, 52, 9, 74, 8, Centred},
};

// The combo box height of 72 includes its dropped list. Closed, it shows one line, so it does not
// cover the port items from y 25 on.
constexpr DialogItemTemplate connectItems[] = {
    {kStaticClass, "Connect to:", -1, 9, 5, 64, 8, Label},
    {kComboBoxClass, "", IdHostCombo, 9, 13, 89, 72, Child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
    {kStaticClass, "Port:", -1, 9, 25, 18, 8, Label},
    {kEditClass, "", IdPortEdit, 9, 33, 25, 12, Child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {kButtonClass, "Cancel", IdCancel, 37, 31, 30, 14, PushButton},
    {kButtonClass, "OK", IdOk, 69, 31, 30, 14, DefaultButton},
};

// LBS_NOTIFY makes the list box report selection changes and double clicks to the dialog
// procedure.
constexpr DialogItemTemplate listHostsItems[] = {
    {kStaticClass, "Connect to:", -1, 8, 3, 64, 8, Label},
    {kListBoxClass, "", IdHostList, 8, 13, 87, 96, Child | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
    {kButtonClass, "Cancel", IdCancel, 37, 114, 30, 14, PushButton},
    {kButtonClass, "OK", IdOk, 69, 114, 30, 14, DefaultButton},
};

// Array order is also the Tab order. "TextExample" is not a system class: it must be registered
// before this dialog is created, or the creation fails.
constexpr DialogItemTemplate setupItems[] = {
    {kButtonClass, "OK", IdOk, 190, 75, 37, 14, DefaultButton},
    {kButtonClass, "Cancel", IdCancel, 145, 75, 37, 14, PushButton},
    {kButtonClass, "Terminal Settings", IdTerminalGroup, 5, 5, 220, 66, Child | BS_GROUPBOX},
    {kButtonClass, "Wrap", IdWrapBox, 10, 17, 56, 12, CheckBox | WS_GROUP},
    {kButtonClass, "Vax DEL key", IdVaxDelBox, 10, 29, 53, 12, CheckBox | WS_DISABLED},
    {kButtonClass, "Select Font...", IdSelectFont, 165, 15, 50, 14, PushButton},
    {kButtonClass, "Text Color...", IdTextColour, 165, 30, 50, 14, PushButton},
    {kButtonClass, "Background...", IdBackground, 165, 45, 50, 14, PushButton},
    {"TextExample", "Preview", IdPreview, 70, 16, 90, 23, Child | WS_BORDER},
    {kButtonClass, "Max on Start", IdMaxOnStartBox, 10, 41, 53, 12, CheckBox},
    {kButtonClass, "Local Echo", IdLocalEchoBox, 10, 53, 53, 12, CheckBox},
    {kButtonClass, "CR = CR/LF", IdCrLfBox, 71, 41, 53, 12, CheckBox},
    {kButtonClass, "Auto close on exit", IdAutoCloseBox, 71, 53, 84, 12, CheckBox},
};

constexpr DialogItemTemplate printItems[] = {
    {kButtonClass, "Cancel", IdCancel, 55, 17, 31, 14, DefaultButton},
    {kStaticClass, "Printing ...", -1, 3, 3, 137, 8, Centred},
};

// Done is the default button, so Enter ends the capture normally rather than aborting it.
constexpr DialogItemTemplate printCaptureItems[] = {
    {kButtonClass, "Done", IdDone, 137, 1, 31, 14, DefaultButton},
    {kButtonClass, "Abort", IdAbort, 170, 1, 31, 14, PushButton},
    {kStaticClass, "Print Capture is active\nPress Done to stop capturing and print output", -1, -1, 1, 135, 17,
     Centred},
};

// ModalStyle has no WS_VISIBLE: DialogBox shows a dialog by itself, but one made with CreateDialog
// stays hidden until shown. SPLASH has the flag because OpenSplash makes no ShowWindow call.
// PRINTCAPTURE's y of -33 places it above the origin of its owner's client area.
constexpr DialogTemplate dialogs[] = {
    {"ABOUT", "About", 41, 52, 151, 100, ModalStyle, aboutItems},
    {"SPLASH", nullptr, 83, 91, 140, 47, WS_POPUP | WS_BORDER | WS_VISIBLE, splashItems},
    {"CONNECT", "Connect", 65, 100, 102, 48, ModalStyle, connectItems},
    {"LISTHOSTS", "Connect", 65, 17, 102, 131, ModalStyle, listHostsItems},
    {"SETUP", "Setup", 24, 74, 229, 92, ModalStyle, setupItems},
    {"PRINT", "Printing", 107, 83, 142, 36, ModalStyle, printItems},
    {"PRINTCAPTURE", "Printing", 49, -33, 202, 17, ModalStyle, printCaptureItems},
};

// ---- Strings ----
constexpr StringResource strings[] = {
    {StrJobPrefix, "Orvandale -- "},
};

// ---- The icon: a terminal screen with a prompt, 32 by 32 in 16 colours ----
constexpr const char* iconArt[32] = {
    "................................",
    "................................",
    "..cccccccccccccccccccccccccccc..",
    ".cBBBBBBBBBBBBBBBBBBBBBBBBBBBBc.",
    ".cBkkkkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkkkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkgkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkggkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkkggkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkkkggkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkkggkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkggkkkgggggkkkkkkkkkkkkkkBc.",
    ".cBkkgkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkkkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkGGGGGGGGGGGGkkkkkkkkkkkkBc.",
    ".cBkkkkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkGGGGGGGGkkkkkkkkkkkkkkkkBc.",
    ".cBkkkkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkGGGGGGGGGGGGGGGGkkkkkkkkBc.",
    ".cBkkkkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBkkkkkkkkkkkkkkkkkkkkkkkkkkBc.",
    ".cBBBBBBBBBBBBBBBBBBBBBBBBBBBBc.",
    "..cccccccccccccccccccccccccccc..",
    "..........cwwwwwwwwwwc..........",
    ".........cwwwwwwwwwwwwc.........",
    "......cccccccccccccccccccc......",
    ".....cwwwwwwwwwwwwwwwwwwwwc.....",
    ".....cwwrwwwwwwwwwwwwwwwwwc.....",
    ".....cwwwwwwwwwwwwwwwwwwwwc.....",
    "......cccccccccccccccccccc......",
    "................................",
    "................................",
};

// Values are alpha, red, green, blue from the high byte down. An unknown letter turns transparent
// without any error, just as '.' does.
constexpr uint32_t IconColour(char c) {
    switch (c) {
        case 'c': return 0xFF000000;  // outline
        case 'B': return 0xFF000080;  // bezel, dark blue
        case 'k': return 0xFF000000;  // screen
        case 'g': return 0xFF00FF00;  // prompt
        case 'G': return 0xFF008000;  // text lines
        case 'w': return 0xFFC0C0C0;  // stand and keyboard
        case 'r': return 0xFFFF0000;  // power light
        default: return 0x00000000;   // transparent
    }
}

// Rows are stored from the top, left to right: the 'B' at y 3, x 2 lands at index 3 * 32 + 2 = 98.
constexpr std::array<uint32_t, 32 * 32> MakeIconPixels() {
    std::array<uint32_t, 32 * 32> pixels{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pixels[size_t(y * 32 + x)] = IconColour(iconArt[y][x]);
    return pixels;
}
// As a constexpr variable it is computed by the compiler, so a missing row stops the build.
constexpr auto iconPixels = MakeIconPixels();

constexpr IconResource icons[] = {
    {"ORVANDALE", 32, 32, iconPixels},
};

}  // namespace

// A const object has internal linkage by default; the extern declaration in the included header is
// what makes this one visible to main.
const ResourceSet orvandaleResources{menus, accelerators, dialogs, strings, icons};

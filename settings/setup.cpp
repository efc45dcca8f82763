/*
 * Edits the terminal settings in working copies and saves them on OK. Opening the dialog copies
 * the colours into setup and sets the check boxes; the colour and font buttons then change only
 * setup and the preview, which paints from that same state. OK moves colours and boxes into
 * settings and the settings file, while a chosen font goes to the file alone. The preview is a
 * window class of its own that owns the font it draws with and receives a new one through a
 * private WM_COMMAND.
 */
#include "settings/setup.h"

#include <cstdio>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "resources/ids.h"
#include "settings/settings.h"
#include "shell/app.h"

SetupState setup;

namespace {

constexpr const char* Section = "Settings";
constexpr WPARAM ChangePreviewFont = 1;  // private request to control 400

// The check boxes in the order OK reads them, with the field and the key written.
struct FlagBox {
    int id;
    // A pointer to member lets one loop load, read and save all the boxes.
    uint16_t Settings::*field;
    // Win32 ignores case in profile keys, so "AutoExit" written here is found as "autoexit" by
    // LoadSettings.
    const char* key;
};
constexpr FlagBox flagBoxes[] = {
    {IdWrapBox, &Settings::wrap, "wrap"},
    {IdMaxOnStartBox, &Settings::MaximizeOnStart, "maximizeOnStart"},
    {IdLocalEchoBox, &Settings::LocalEcho, "LocalEcho"},
    {IdCrLfBox, &Settings::CRLFTranslation, "CRLFTranslation"},
    {IdAutoCloseBox, &Settings::AutoExit, "AutoExit"},
};

// Writes the decimal form that ParseColour reads back, such as "255,128,0". The longest,
// "255,255,255", takes 12 bytes with its terminator.
void WriteColour(const char* key, COLORREF colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%d,%d,%d", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    WritePrivateProfileString(Section, key, text, settingsStore.file);
}

void WriteNumber(const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileString(Section, key, text, settingsStore.file);
}

// The caller gets ownership of the font. Zero weight and character set equal FW_DONTCARE and
// ANSI_CHARSET, so the preview asks for the same kind of font as normalFont.
HFONT CreatePreviewFont(int height, const char* face) {
    return CreateFont(height, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, face);
}

// The chooser starts from the font in settings, with the measured cell height. Cancelling it
// leaves the pending font and the preview as they were.
void SelectFont(HWND dialog) {
    HDC dc = GetDC(dialog);
    LOGFONT font;
    font.lfHeight = terminalFonts.cellHeight;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%.31s", settings.font);  // cut to 31 characters
    CHOOSEFONT chooser;
    chooser.lStructSize = 46;
    chooser.hwndOwner = dialog;
    chooser.hDC = dc;
    chooser.lpLogFont = &font;
    chooser.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_ANSIONLY | CF_FIXEDPITCHONLY;
    chooser.nFontType = SCREEN_FONTTYPE;
    if (ChooseFont(&chooser)) {
        std::snprintf(setup.pendingFace, sizeof setup.pendingFace, "%s", font.lfFaceName);
        setup.pendingFontHeight = int16_t(font.lfHeight);
        HFONT chosen = CreatePreviewFont(font.lfHeight, font.lfFaceName);
        // The preview control takes over the handle and deletes it later, so it must not be
        // deleted here.
        SendDlgItemMessage(dialog, IdPreview, WM_COMMAND, ChangePreviewFont, reinterpret_cast<LPARAM>(chosen));
    }
    ReleaseDC(dialog, dc);
}

void SelectColour(HWND dialog, COLORREF* working) {
    // ChooseColor needs an array of 16 custom colours. It is local, so colours the user adds there
    // last only for this call.
    COLORREF custom[16];
    custom[0] = *working;
    for (int i = 1; i < 16; ++i) custom[i] = RGB(255, 255, 255);
    CHOOSECOLOR chooser;
    chooser.lStructSize = 32;
    chooser.hwndOwner = dialog;
    chooser.rgbResult = *working;
    chooser.lpCustColors = custom;
    chooser.Flags = CC_RGBINIT;
    if (ChooseColor(&chooser)) {
        *working = chooser.rgbResult;
        InvalidateRect(GetDlgItem(dialog, IdPreview), nullptr, TRUE);
    }
}

void ApplySetup(HWND dialog) {
    settings.fgcolor = setup.workingFgcolor;
    settings.bgcolor = setup.workingBgcolor;
    WriteColour("fgcolor", settings.fgcolor);
    WriteColour("bgcolor", settings.bgcolor);
    // This only marks the window; painting waits until messages are dispatched again, when the
    // flags below are set too.
    InvalidateRect(app.mainWindow, nullptr, TRUE);
    for (const FlagBox& box : flagBoxes) {
        settings.*box.field = uint16_t(IsDlgButtonChecked(dialog, box.id));
        WriteNumber(box.key, settings.*box.field);
    }
    // Any non-zero height counts, because a LOGFONT height may be negative, such as -16 for a
    // character height.
    if (setup.pendingFontHeight != 0) {
        WritePrivateProfileString(Section, "font", setup.pendingFace, settingsStore.file);
        WriteNumber("fontsize", setup.pendingFontHeight);
        // Clearing the height keeps a later OK from writing the font and showing the note again.
        setup.pendingFontHeight = 0;
        MessageBox(dialog, "NOTE:\nFont changes do not take effect until the next time you start orvandale", "NOTE",
                   MB_OK);
    }
    EndDialog(dialog, 1);
}

void OpenSetup(HWND dialog) {
    setup.workingFgcolor = settings.fgcolor;
    setup.workingBgcolor = settings.bgcolor;
    for (const FlagBox& box : flagBoxes) CheckDlgButton(dialog, box.id, settings.*box.field);
}

// Both lines are drawn in the working colours, then the lower band is inverted. With a text height
// of 16 the second line starts at y 17 and the band runs from 17 to 33.
void PaintPreview(HWND hwnd) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client;
    GetClientRect(hwnd, &client);
    SetTextColor(dc, setup.workingFgcolor);
    SetBkColor(dc, setup.workingBgcolor);
    HGDIOBJ previous = SelectObject(dc, setup.previewFont);
    HBRUSH background = CreateSolidBrush(setup.workingBgcolor);
    FillRect(dc, &client, background);
    DeleteObject(background);
    TextOut(dc, 0, 0, "Normal text", 11);
    const int h = GetTextExtent(dc, "CC", 2).cy;
    TextOut(dc, 0, h + 1, "Inverted text", 13);
    RECT band{client.left, h + 1, client.right, 2 * h + 1};
    InvertRect(dc, &band);
    // A font still selected into a device context cannot be deleted, so the old one goes back
    // before painting ends.
    SelectObject(dc, previous);
    EndPaint(hwnd, &paint);
}

}  // namespace

BOOL SETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        OpenSetup(dialog);
        // FALSE tells the dialog manager not to set the default focus.
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
        case IdOk: ApplySetup(dialog); break;
        case IdCancel: EndDialog(dialog, 0); break;
        case IdSelectFont: SelectFont(dialog); break;
        case IdTextColour: SelectColour(dialog, &setup.workingFgcolor); break;
        case IdBackground: SelectColour(dialog, &setup.workingBgcolor); break;
        default: break;  // the check boxes toggle themselves; IDCANCEL from Escape does nothing
    }
    return TRUE;
}

// One font lives at a time: WM_CREATE makes it, a change request deletes it and adopts the new
// one, and WM_DESTROY deletes the last.
LRESULT TEXTEXAMPLEWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            setup.previewFont = CreatePreviewFont(terminalFonts.cellHeight, settings.font);
            return 0;
        case WM_DESTROY:
            DeleteObject(setup.previewFont);
            setup.previewFont = nullptr;
            return 0;
        case WM_PAINT:
            PaintPreview(hwnd);
            return 0;
        case WM_COMMAND:
            if (wParam == ChangePreviewFont) {
                DeleteObject(setup.previewFont);
                setup.previewFont = reinterpret_cast<HFONT>(lParam);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

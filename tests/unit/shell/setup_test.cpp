// The Setup dialog: colours and options applied and written, a chosen font
// written for the next start, Cancel changing nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/headless.h"
#include "platform/headless_choosers.h"
#include "platform/kernel.h"
#include "settings/setup.h"
#include "tests/unit/shell/terminal_window_fixture.h"

namespace {

// Each test opens the Setup dialog through the window's command, plays the user from inside the
// dialog handler, and then compares the settings, the settings file and the note boxes with what
// was chosen. The colour and font choosers are answered by handlers that must be installed before
// the dialog opens. Choices live in the dialog's working state until OK; only then do they reach
// the settings or the file.
class SetupDialog : public TerminalWindow {
protected:
    // Opens the dialog with Alt+S's command; `act` plays the user inside it.
    void RunSetup(std::function<void(HWND)> act) {
        // `act` runs while SendMessage is still inside the dialog, so it has to close the dialog
        // itself or leave that to an idle handler, as the Escape test does. The handler keeps its
        // own copy because it stays installed after this call.
        headless::SetDialogHandler([act](const char* name, HWND dialog) {
            if (std::string(name) == "SETUP") act(dialog);
        });
        SendMessage(hwnd, WM_COMMAND, CmdSetupDialog, 0);
        headless::Pump();
    }
    static void ChooseColourOnce(COLORREF colour) {
        // The handler stays in place, so every colour button pressed afterwards gets this same
        // colour. Returning TRUE stands for OK in the chooser.
        headless::SetChooseColorHandler([colour](CHOOSECOLOR* chooser) {
            chooser->rgbResult = colour;
            return TRUE;
        });
    }
    std::string Ini() const { return ReadFile(SettingsPath(home)); }
    static int NoteBoxes() {
        int notes = 0;
        // Counts over the whole test, not per opening, so a later check of 1 means that no further
        // note has appeared.
        for (const auto& box : headless::MessageBoxes()) notes += box.caption == "NOTE";
        return notes;
    }
};

TEST_F(SetupDialog, CancelKeepsColoursSettingsAndTheFile) {
    const std::string before = Ini();
    ChooseColourOnce(RGB(1, 2, 3));
    RunSetup([](HWND dialog) {
        headless::ClickButton(dialog, IdTextColour);
        headless::ClickButton(dialog, IdBackground);
        // The choice shows in the working colour while the dialog is open, which proves that the
        // chooser was used and that Cancel had something to throw away.
        EXPECT_EQ(setup.workingFgcolor, RGB(1, 2, 3));
        headless::ClickButton(dialog, IdCancel);
    });
    EXPECT_EQ(settings.fgcolor, RGB(0, 0, 0));
    EXPECT_EQ(settings.bgcolor, RGB(255, 255, 255));
    EXPECT_EQ(Ini(), before);
    RunSetup([](HWND dialog) {
        EXPECT_EQ(setup.workingFgcolor, RGB(0, 0, 0));  // the next opening starts from the terminal's colours
        headless::ClickButton(dialog, IdCancel);
    });
}

TEST_F(SetupDialog, OkAppliesAndWritesColoursAndEveryFlag) {
    ChooseColourOnce(RGB(0, 0, 128));
    RunSetup([](HWND dialog) {
        headless::ClickButton(dialog, IdBackground);
        headless::ClickButton(dialog, IdWrapBox);
        headless::ClickButton(dialog, IdOk);
    });
    EXPECT_EQ(settings.bgcolor, RGB(0, 0, 128));
    EXPECT_EQ(settings.wrap, 1);
    const std::string ini = Ini();
    // Only the background and wrap were changed, yet the other keys must be in the file as well,
    // with their present values.
    for (const char* line : {"fgcolor=0,0,0", "bgcolor=0,0,128", "wrap=1", "maximizeOnStart=0", "LocalEcho=0",
                             "CRLFTranslation=0", "AutoExit=0"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
    // No font was chosen, so neither a font key nor the note about it may appear.
    EXPECT_EQ(ini.find("font="), std::string::npos);
    EXPECT_EQ(NoteBoxes(), 0);
    // Paints the window now, so that the pixel read next shows the new background.
    UpdateWindow(hwnd);
    EXPECT_EQ(headless::ReadPixel(hwnd, 5, 5), RGB(0, 0, 128));  // repainted in the new colour at once
}

// OK writes each key with its own call; the store makes them one replacement
// of the file when the turn ends, the font's note box (a nested loop) and all.
TEST_F(SetupDialog, OkIsOneReplacementOfTheFile) {
    ChooseColourOnce(RGB(0, 0, 128));
    headless::SetChooseFontHandler([](CHOOSEFONT* chooser) {
        std::strcpy(chooser->lpLogFont->lfFaceName, "DejaVu Sans Mono");
        chooser->lpLogFont->lfHeight = -20;
        return TRUE;
    });
    // The counter runs on across openings, so the test looks at the difference from here.
    const int before = headless::ProfileReplacements();
    RunSetup([](HWND dialog) {
        headless::ClickButton(dialog, IdTextColour);
        headless::ClickButton(dialog, IdSelectFont);
        // The five boxes start out clear, so one click sets each of them and all five flags are
        // expected as 1 in the file.
        for (int box : {IdWrapBox, IdMaxOnStartBox, IdLocalEchoBox, IdCrLfBox, IdAutoCloseBox})
            headless::ClickButton(dialog, box);
        headless::ClickButton(dialog, IdOk);
    });
    EXPECT_EQ(headless::ProfileReplacements() - before, 1);
    EXPECT_EQ(NoteBoxes(), 1);
    const std::string ini = Ini();
    for (const char* line : {"fgcolor=0,0,128", "wrap=1", "maximizeOnStart=1", "LocalEcho=1", "CRLFTranslation=1",
                             "AutoExit=1", "font=DejaVu Sans Mono", "fontsize=-20"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
    RunSetup([](HWND dialog) { headless::ClickButton(dialog, IdOk); });
    EXPECT_EQ(headless::ProfileReplacements() - before, 1);  // the same values again: the file stays
}

TEST_F(SetupDialog, StoredFlagsShowInTheBoxesAndComeBackAsZeroOrOne) {
    // A stored flag may be some other nonzero value. The box then only has to show as not clear,
    // and OK must not write the 2 back.
    settings.LocalEcho = 2;
    settings.AutoExit = 1;
    RunSetup([](HWND dialog) {
        EXPECT_NE(IsDlgButtonChecked(dialog, IdLocalEchoBox), 0u);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IdAutoCloseBox), 1u);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IdCrLfBox), 0u);
        headless::ClickButton(dialog, IdOk);
    });
    EXPECT_NE(Ini().find("AutoExit=1"), std::string::npos);
    EXPECT_EQ(Ini().find("LocalEcho=2"), std::string::npos);
}

TEST_F(SetupDialog, AChosenFontIsWrittenForTheNextStartAndWaitsAcrossCancel) {
    headless::SetChooseFontHandler([](CHOOSEFONT* chooser) {
        std::strcpy(chooser->lpLogFont->lfFaceName, "DejaVu Sans Mono");
        chooser->lpLogFont->lfHeight = -20;
        chooser->lpLogFont->lfWeight = 700;  // bold and italic are not kept
        chooser->lpLogFont->lfItalic = 1;
        return TRUE;
    });
    RunSetup([](HWND dialog) {
        headless::ClickButton(dialog, IdSelectFont);
        headless::ClickButton(dialog, IdCancel);
    });
    // Cancel writes nothing but does not forget the font: the next OK, with no new choice, writes
    // it and shows the note.
    EXPECT_EQ(Ini().find("font="), std::string::npos);
    HFONT running = terminalFonts.normalFont;
    RunSetup([](HWND dialog) { headless::ClickButton(dialog, IdOk); });  // the choice made before the Cancel
    const std::string ini = Ini();
    EXPECT_NE(ini.find("font=DejaVu Sans Mono"), std::string::npos) << ini;
    EXPECT_NE(ini.find("fontsize=-20"), std::string::npos) << ini;
    EXPECT_EQ(NoteBoxes(), 1);
    // The font in use and its setting stay as they were, since the choice counts only from the
    // next start.
    EXPECT_EQ(terminalFonts.normalFont, running);
    EXPECT_STREQ(settings.font, "Courier New");
    RunSetup([](HWND dialog) { headless::ClickButton(dialog, IdOk); });
    EXPECT_EQ(NoteBoxes(), 1);  // nothing pending any more
}

TEST_F(SetupDialog, EscapeLeavesItOpenAndEnterPressesOk) {
    bool stayedOpen = false;
    // Installed before the dialog opens, because it acts once Escape has been pressed. It notes
    // whether the dialog is still there and presses Enter; the flag keeps it from pressing again.
    // Without that Enter nothing in this test would close the dialog.
    headless::SetDialogIdleHandler([&](HWND dialog) {
        if (!stayedOpen) {
            stayedOpen = IsWindow(dialog);
            headless::PressKey(VK_RETURN);
        }
    });
    RunSetup([](HWND) { headless::PressKey(VK_ESCAPE); });
    EXPECT_TRUE(stayedOpen);
    // The colour line can be in the file only if OK wrote it, so it tells Enter apart from a mere
    // closing.
    EXPECT_NE(Ini().find("fgcolor=0,0,0"), std::string::npos);  // Enter pressed OK
}

TEST_F(SetupDialog, VaxDelKeyBoxIsDisabled) {
    RunSetup([](HWND dialog) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IdVaxDelBox)));
        headless::ClickButton(dialog, IdCancel);
    });
}

}  // namespace

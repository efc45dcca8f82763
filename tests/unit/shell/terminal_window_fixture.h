// A terminal window as start-up creates it (InitScreen with a telnet.ini that
// asks for a cell of 8 by 16 pixels), for tests of what the window does.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/transport.h"
#include "platform/headless.h"
#include "platform/resource.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "terminal/screen.h"
#include "tests/support/program_state.h"

// The window lives in program globals (app, transport, terminalFonts), so the state is reset
// before a test and again after it.
class TerminalWindow : public ::testing::Test {
protected:
    void SetUp() override {
        home = ResetProgramState();
        // The file has to exist before InitScreen runs. extraSettings lands under the [Settings]
        // heading and must be filled before SetUp, for example in a derived fixture's constructor,
        // to have any effect.
        WriteFile(SettingsPath(home), "[Settings]\nfontsize=16\n" + extraSettings);
        std::snprintf(transport.settingsFile, sizeof transport.settingsFile, "telnet.ini");
        ASSERT_EQ(InitScreen("telnet.ini", CreateModuleInstance(&orvandaleResources), nullptr), 1);
        hwnd = app.mainWindow;
        headless::Pump();
    }
    void TearDown() override { ResetProgramState(); }

    // Writes the two planes of the buffer directly and invalidates nothing, so Repaint has to
    // follow before pixels are read. Nothing is clipped: column plus text length must stay within
    // the line.
    static void PutText(int line, int column, const char* text, BYTE attribute = AttrNormal) {
        for (size_t i = 0; text[i]; ++i) {
            LineChars(line)[column + int(i)] = BYTE(text[i]);
            LineAttrs(line)[column + int(i)] = attribute;
        }
    }
    static void Repaint() {
        InvalidateRect(app.mainWindow, nullptr, TRUE);
        UpdateWindow(app.mainWindow);
    }
    // Pixels of the cell that differ from `background`.
    static int InkIn(int column, int row, COLORREF background) {
        // With cells of 8 by 16, column 3 of row 2 covers x 24 to 31 and y 32 to 47.
        const int cw = terminalFonts.cellWidth, ch = terminalFonts.cellHeight;
        int ink = 0;
        for (int y = row * ch; y < (row + 1) * ch; ++y)
            for (int x = column * cw; x < (column + 1) * cw; ++x)
                if (headless::ReadPixel(app.mainWindow, x, y) != background) ++ink;
        return ink;
    }
    static bool CellAll(int column, int row, COLORREF colour) {
        return InkIn(column, row, colour) == 0;
    }

    std::string home;
    std::string extraSettings;
    HWND hwnd = nullptr;
};


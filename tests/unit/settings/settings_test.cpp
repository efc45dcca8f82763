// LoadSettings against telnet.ini files in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gdi.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Writes telnet.ini into a fresh folder, runs LoadSettings and checks the globals it fills,
// settings and terminalFonts. Fixture supplies stored ini files, from the folder in
// ORVANDALE_FIXTURES or else from a path relative to the working directory. A load creates two
// fonts, so a test that loads repeatedly calls ReleaseFonts between loads; TearDown releases those
// of the last one.
std::string Fixture(const char* name) {
    const char* folder = std::getenv("ORVANDALE_FIXTURES");
    std::ifstream in(fs::path(folder ? folder : "tests/fixtures") / "settings" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LoadSettingsTest : public ::testing::Test {
protected:
    fs::path home;
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/orvandale-settings-XXXXXX";
        home = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // These globals outlive a test, so they are cleared to keep one test's values out of the
        // next.
        settings = {};
        terminalFonts = {};
        settingsStore = {};
    }
    void TearDown() override {
        ReleaseFonts();
        settings = {};
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(home);
    }
    static void ReleaseFonts() {
        DeleteObject(terminalFonts.normalFont);
        DeleteObject(terminalFonts.boldFont);
        // Clearing the handles keeps TearDown from deleting the same fonts again after a loop has
        // released them.
        terminalFonts = {};
    }
    void WriteIni(const std::string& content) {
        fs::create_directories(home / "orvandale");
        // Opening the stream discards the previous content, and the temporary closes at the end of
        // the statement, so the file is complete before LoadSettings reads it.
        std::ofstream(home / "orvandale" / "telnet.ini", std::ios::binary) << content;
    }
};

SIZE DisplayExtent(HFONT font) {
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HGDIOBJ previous = SelectObject(display, font);
    const SIZE extent = GetTextExtent(display, "W", 1);
    // The previous font goes back first, so the caller's font is not left selected in a context
    // that is about to be deleted.
    SelectObject(display, previous);
    DeleteDC(display);
    return extent;
}

TEST_F(LoadSettingsTest, DefaultsWithoutAFile) {
    LoadSettings();
    EXPECT_STREQ(settings.font, "Courier New");
    EXPECT_EQ(settings.fontsize, 12);
    EXPECT_EQ(settings.fgcolor, RGB(0, 0, 0));
    EXPECT_EQ(settings.bgcolor, RGB(255, 255, 255));
    for (uint16_t flag : {settings.wrap, settings.LocalEcho, settings.CRLFTranslation, settings.AutoExit,
                          settings.MaximizeOnStart})
        EXPECT_EQ(flag, 0);
    EXPECT_NE(terminalFonts.normalFont, nullptr);
    EXPECT_NE(terminalFonts.boldFont, nullptr);
    EXPECT_EQ(terminalFonts.cellHeight, 12);
    EXPECT_FALSE(fs::exists(home / "orvandale"));  // loading writes nothing
}

TEST_F(LoadSettingsTest, ColourValues) {
    struct Case {
        const char* label;
        std::string lines;
        COLORREF fg, bg;
    };
    // Commas and blanks separate alike and runs count once; a colour with fewer than three numbers
    // keeps its default. Values keep their low 8 bits: 300 - 256 = 44, and -1 becomes 255. In the
    // last case the value has 45 characters and its 3 stands at the end, so the cut leaves two
    // numbers and the default stays.
    const Case cases[] = {
        {"blanks after commas", "fgcolor=255, 0, 0", RGB(255, 0, 0), RGB(255, 255, 255)},
        {"blanks only", "bgcolor=0 0 128", RGB(0, 0, 0), RGB(0, 0, 128)},
        {"two numbers", "bgcolor=10,20\nfgcolor=30 40", RGB(0, 0, 0), RGB(255, 255, 255)},
        {"empty", "fgcolor=\nbgcolor=", RGB(0, 0, 0), RGB(255, 255, 255)},
        {"low 8 bits", "fgcolor=300,0,-1", RGB(44, 0, 255), RGB(255, 255, 255)},
        {"leading digits only", "fgcolor=12abc,x,1", RGB(12, 0, 1), RGB(255, 255, 255)},
        {"runs of separators, extra items", "bgcolor=,, 1,,2  ,3, 4", RGB(0, 0, 0), RGB(1, 2, 3)},
        {"cut to 39 characters", "bgcolor=1,2," + std::string(40, ' ') + "3", RGB(0, 0, 0), RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        WriteIni("[Settings]\n" + c.lines + "\n");
        LoadSettings();
        EXPECT_EQ(settings.fgcolor, c.fg) << c.label;
        EXPECT_EQ(settings.bgcolor, c.bg) << c.label;
        ReleaseFonts();
    }
    COLORREF colour = 0;
    EXPECT_FALSE(ParseColour(nullptr, &colour));
    // A tab before the first number is skipped like a blank.
    EXPECT_TRUE(ParseColour("\t7 8 9", &colour));
    EXPECT_EQ(colour, RGB(7, 8, 9));
}

// Written by the Setup dialog as `AutoExit` and `maximizeOnStart`, read as
// `autoexit` and `MaximizeOnStart`.
TEST_F(LoadSettingsTest, ReadsWhatTheSetupDialogWrote) {
    WriteIni(Fixture("setup_written.ini"));
    LoadSettings();
    EXPECT_STREQ(settings.font, "Lucida Console");
    EXPECT_EQ(settings.fontsize, 16);
    EXPECT_EQ(settings.fgcolor, RGB(255, 255, 0));
    EXPECT_EQ(settings.bgcolor, RGB(0, 0, 128));
    EXPECT_EQ(settings.AutoExit, 1);
    EXPECT_EQ(settings.MaximizeOnStart, 1);
    EXPECT_EQ(settings.wrap, 2);  // stored as read: any non-zero value is on
    EXPECT_EQ(settings.CRLFTranslation, 1);
    EXPECT_EQ(settings.LocalEcho, 0);
}

TEST_F(LoadSettingsTest, LongFaceIsCutTo79Characters) {
    const std::string file = Fixture("long_face.ini");
    WriteIni(file);
    LoadSettings();
    // Takes the first '=' in the file, so the face must be its first entry; the size check then
    // proves the name is longer than the 79 characters kept.
    const std::string face = file.substr(file.find('=') + 1, 100);
    ASSERT_EQ(face.size(), 100u);
    EXPECT_EQ(std::string(settings.font), face.substr(0, 79));
}

TEST_F(LoadSettingsTest, CellIsMeasuredFromTheNormalFont) {
    // A positive size is the height of the whole cell; a negative one is the em height, so -16
    // must give a cell taller than 16.
    for (const char* size : {"12", "20", "-16"}) {
        WriteIni(std::string("[Settings]\nfontsize=") + size + "\n");
        LoadSettings();
        const SIZE normal = DisplayExtent(terminalFonts.normalFont), bold = DisplayExtent(terminalFonts.boldFont);
        EXPECT_EQ(terminalFonts.cellWidth, normal.cx) << size;
        EXPECT_EQ(terminalFonts.cellHeight, normal.cy) << size;
        // Bold has to match the normal font, since the one cell size in terminalFonts serves both.
        EXPECT_EQ(bold.cx, normal.cx) << size;
        EXPECT_EQ(bold.cy, normal.cy) << size;
        if (settings.fontsize > 0) {
            EXPECT_EQ(terminalFonts.cellHeight, settings.fontsize);
        } else {
            EXPECT_GT(terminalFonts.cellHeight, -settings.fontsize);  // an em height gives a taller cell
        }
        ReleaseFonts();
    }
    terminalFonts = {};
}

}  // namespace

// libFuzzer target of telnet.ini: the input is the whole file, as a user, an
// older version or a damaged disk may leave it. It is read by LoadSettings and
// by the host-list readers (BuildHostsMenu, FillHostList into a list box and a
// combo box), and then:
//   - the face name is a terminated text of at most 79 characters, the colours
//     use only their red, green and blue bytes, both fonts exist and the cell
//     is at least one pixel and no larger than the layer's fonts can make it;
//   - the "Connect to" menu has ten items, 9101 to 9110 in order, each text at
//     most 49 characters; the lists hold at most ten hosts of at most 99
//     characters, the same in the list box and the combo box, and the menu's
//     non-empty items are those hosts cut to 49 characters, in the same order.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "net/hosts.h"
#include "net/transport.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/resource.h"
#include "settings/settings.h"
#include "tests/fuzz/invariant.h"

namespace {

constexpr int MostCell = 4096;       // the layer cuts font heights to 1024 pixels
constexpr size_t MenuRoom = 49;      // characters of a host in the "Connect to" menu
constexpr size_t ListRoom = 99;      // characters of a host in the lists
constexpr int HostCount = 10;
constexpr int FirstConnectCommand = 9101;

char configHome[] = "/tmp/orvandale-fuzz-XXXXXX";
std::string settingsPath;
HWND listBox = nullptr;
HWND comboBox = nullptr;

void WriteSettingsFile(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(settingsPath.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

void CheckSettings() {
    Require(std::memchr(settings.font, 0, sizeof settings.font) != nullptr, "face name terminated");
    Require((settings.fgcolor & 0xFF000000u) == 0, "text colour in its three bytes", long(settings.fgcolor));
    Require((settings.bgcolor & 0xFF000000u) == 0, "background colour in its three bytes", long(settings.bgcolor));
    Require(terminalFonts.normalFont != nullptr && terminalFonts.boldFont != nullptr, "both fonts made");
    Require(terminalFonts.cellWidth >= 1 && terminalFonts.cellWidth <= MostCell, "cell width usable",
            terminalFonts.cellWidth);
    Require(terminalFonts.cellHeight >= 1 && terminalFonts.cellHeight <= MostCell, "cell height usable",
            terminalFonts.cellHeight);
}

std::vector<std::string> MenuTexts() {
    HMENU menu = CreatePopupMenu();
    BuildHostsMenu(menu);
    Require(GetMenuItemCount(menu) == HostCount, "ten items in the Connect to menu", GetMenuItemCount(menu));
    std::vector<std::string> texts;
    for (int i = 0; i < HostCount; ++i) {
        Require(GetMenuItemID(menu, i) == UINT(FirstConnectCommand + i), "items numbered 9101 to 9110",
                long(GetMenuItemID(menu, i)));
        char text[256] = {};
        GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        Require(std::strlen(text) <= MenuRoom, "a menu item holds at most 49 characters", long(std::strlen(text)));
        texts.push_back(text);
    }
    DestroyMenu(menu);
    return texts;
}

std::vector<std::string> ListEntries(HWND control, bool isComboBox) {
    FillHostList(control, isComboBox);
    const UINT count = isComboBox ? CB_GETCOUNT : LB_GETCOUNT;
    const UINT textLength = isComboBox ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    const UINT text = isComboBox ? CB_GETLBTEXT : LB_GETTEXT;
    const LRESULT entries = SendMessage(control, count, 0, 0);
    Require(entries >= 0 && entries <= HostCount, "at most ten hosts listed", long(entries));
    std::vector<std::string> list;
    for (LRESULT i = 0; i < entries; ++i) {
        const LRESULT length = SendMessage(control, textLength, WPARAM(i), 0);
        Require(length >= 1 && size_t(length) <= ListRoom, "a listed host holds 1 to 99 characters", long(length));
        std::string entry(size_t(length) + 1, '\0');
        SendMessage(control, text, WPARAM(i), reinterpret_cast<LPARAM>(entry.data()));
        entry.resize(size_t(length));
        list.push_back(entry);
    }
    char shown[256] = {};
    GetWindowText(control, shown, sizeof shown);
    Require(std::strlen(shown) <= ListRoom, "host1 as the control's text holds at most 99 characters",
            long(std::strlen(shown)));
    return list;
}

void CheckHostLists() {
    const std::vector<std::string> menu = MenuTexts();
    const std::vector<std::string> listed = ListEntries(listBox, false);
    Require(ListEntries(comboBox, true) == listed, "the list box and the combo box list the same hosts");
    std::vector<std::string> named;
    for (const std::string& text : menu)
        if (!text.empty()) named.push_back(text);
    Require(named.size() == listed.size(), "the menu names the listed hosts", long(named.size()));
    for (size_t i = 0; i < named.size(); ++i)
        Require(named[i] == listed[i].substr(0, MenuRoom), "menu item n is listed host n cut to 49", long(i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!mkdtemp(configHome)) std::abort();
    setenv("XDG_CONFIG_HOME", configHome, 1);
    const std::string folder = std::string(configHome) + "/orvandale";
    if (mkdir(folder.c_str(), 0700) != 0) std::abort();
    settingsPath = folder + "/telnet.ini";
    headless::Reset();
    std::snprintf(transport.settingsFile, sizeof transport.settingsFile, "telnet.ini");
    listBox = CreateWindow(kListBoxClass, "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    comboBox = CreateWindow(kComboBoxClass, "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    if (!listBox || !comboBox) std::abort();
    std::atexit([] {
        headless::Reset();
        unlink(settingsPath.c_str());
        rmdir((std::string(configHome) + "/orvandale").c_str());
        rmdir(configHome);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteSettingsFile(data, size);
    settings = {};
    terminalFonts = {};
    LoadSettings();
    CheckSettings();
    DeleteObject(terminalFonts.normalFont);
    DeleteObject(terminalFonts.boldFont);
    CheckHostLists();
    return 0;
}

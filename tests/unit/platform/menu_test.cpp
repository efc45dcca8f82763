// Menus: trees loaded from templates, check marks by command, inserted popups,
// destruction with submenus, the class menu and popup menus.
#include <string>

#include "platform/resource.h"
#include "tests/unit/platform/window_fixture.h"

namespace {

// Builds menu trees from constant templates and checks how they are read, changed, shown and
// destroyed. The item arrays nest through popup entries into two named templates, which one
// resource set holds. The fixture ties that set to a module instance, and LoadMenu or a window
// class then finds a template by name through the instance. Tests walk down from the loaded handle
// to its submenus, so those handles are good only until the tree is destroyed.
constexpr MenuItemTemplate fileItems[] = {
    {"&New\tAlt-N", 101},
    {nullptr, 0, MF_SEPARATOR},
    {"E&xit\tAlt-X", 108},
};
constexpr MenuItemTemplate optionItems[] = {
    {"Show &codes", 2001},
    {"&Wrap", 2002},
};
constexpr MenuItemTemplate barItems[] = {
    {"&File", 0, MF_POPUP, fileItems},
    {"&Options", 0, MF_POPUP, optionItems},
};
constexpr MenuItemTemplate popupItems[] = {
    {nullptr, 0, MF_SEPARATOR},
    {"Copy", 202},
    {"Exit", 108},
};
constexpr MenuItemTemplate popMenu[] = {{"Popup", 0, MF_POPUP, popupItems}};
constexpr MenuTemplate menuTemplates[] = {{"TELMENU", barItems}, {"POPMENU", popMenu}};
const ResourceSet menuResources{menuTemplates, {}, {}, {}, {}};

class Menus : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        // LoadMenu and CreateWindow look up menu names through this instance, so it must exist
        // before a test body runs.
        instance = CreateModuleInstance(&menuResources);
    }
    // The flags decide whether item is a position or a command id. Text beyond the 64-byte buffer
    // would be cut.
    static std::string Text(HMENU menu, UINT item, UINT flags) {
        char buffer[64];
        GetMenuString(menu, item, buffer, sizeof buffer, flags);
        return buffer;
    }
    HINSTANCE instance = nullptr;
};

TEST_F(Menus, LoadMenuCopiesTheTemplateIntoANewTree) {
    // The template is named TELMENU, so this also shows that the lookup ignores case.
    HMENU bar = LoadMenu(instance, "telmenu");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(LoadMenu(instance, "nosuchmenu"), nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu) << "a popup item";
    EXPECT_EQ(Text(bar, 1, MF_BYPOSITION), "&Options");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 2), 108u);
    EXPECT_EQ(Text(file, 108, MF_BYCOMMAND), "E&xit\tAlt-X");
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);

    HMENU second = LoadMenu(instance, "TELMENU");
    // MF_BYCOMMAND is zero, so MF_CHECKED by itself still searches by command. The item sits in a
    // submenu of bar.
    CheckMenuItem(bar, 2002, MF_CHECKED);
    EXPECT_FALSE(GetMenuState(second, 2002, MF_BYCOMMAND) & MF_CHECKED) << "each load is a separate tree";
}

TEST_F(Menus, CheckMenuItemFindsTheCommandInsideSubmenus) {
    HMENU bar = LoadMenu(instance, "telmenu");
    EXPECT_EQ(CheckMenuItem(bar, 2002, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_TRUE(GetMenuState(GetSubMenu(bar, 1), 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 2002, MF_UNCHECKED), MF_CHECKED) << "the previous state";
    EXPECT_FALSE(GetMenuState(bar, 2002, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 9999, MF_CHECKED), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuState(bar, 9999, MF_BYCOMMAND), 0xFFFFFFFFu);
}

TEST_F(Menus, APopupInsertedAtPositionZeroComesFirstAndGoesWithTheTree) {
    HMENU loaded = LoadMenu(instance, "popmenu");
    // The loaded menu is a bar with a single popup entry; the menu that gets shown is its submenu
    // at position 0.
    HMENU shown = GetSubMenu(loaded, 0);
    HMENU hosts = CreatePopupMenu();
    // Ids run from 9101 to 9110, and only the first item has text.
    for (UINT n = 1; n <= 10; ++n) AppendMenu(hosts, MF_STRING, 9100 + n, n == 1 ? "myhost" : "");
    ASSERT_TRUE(InsertMenu(shown, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(hosts), "Connect to"));
    ASSERT_EQ(GetMenuItemCount(shown), 4);
    EXPECT_EQ(GetSubMenu(shown, 0), hosts);
    EXPECT_EQ(Text(shown, 0, MF_BYPOSITION), "Connect to");
    // The separator was at position 0 and has moved to 1, so the insertion shifted items and
    // replaced none.
    EXPECT_TRUE(GetMenuState(shown, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemCount(hosts), 10);
    EXPECT_EQ(Text(shown, 9101, MF_BYCOMMAND), "myhost") << "found through the inserted popup";

    EXPECT_TRUE(DestroyMenu(loaded));
    EXPECT_EQ(GetMenuItemCount(loaded), -1);
    EXPECT_EQ(GetMenuItemCount(shown), -1);
    EXPECT_EQ(GetMenuItemCount(hosts), -1) << "the inserted menu is part of the tree";
    // Destroying the loaded tree already took this handle with it, so destroying it again must
    // fail.
    EXPECT_FALSE(DestroyMenu(hosts));
}

TEST_F(Menus, TheClassMenuIsLoadedByCreateWindowAndChangesTheClientHeight) {
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = instance;
    wc.lpszMenuName = "telmenu";
    wc.lpszClassName = "WithMenu";
    ASSERT_TRUE(RegisterClass(&wc));
    // The menu argument is null, which makes the window take the menu named by its class.
    HWND hwnd = CreateWindow("WithMenu", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, instance, nullptr);
    HMENU menu = GetMenu(hwnd);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    RECT client;
    GetClientRect(hwnd, &client);
    // The height of 200 loses a 4-pixel frame at top and bottom, a 20-pixel caption and a 20-pixel
    // menu bar, leaving 152. Without the menu it is 172.
    EXPECT_EQ(client.bottom, 200 - 2 * 4 - 20 - 20);
    SetMenu(hwnd, nullptr);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.bottom, 200 - 2 * 4 - 20);
    // The menu must be attached again first, because destroying a window destroys just the menu it
    // holds at that time.
    SetMenu(hwnd, menu);
    DestroyWindow(hwnd);
    EXPECT_EQ(GetMenuItemCount(menu), -1) << "destroyed with its window";
}

TEST_F(Menus, TrackPopupMenuPostsTheChosenCommandToTheOwner) {
    HWND hwnd = MakeWindow();
    headless::Pump();
    HMENU loaded = LoadMenu(instance, "popmenu");
    HMENU shown = GetSubMenu(loaded, 0);
    HMENU seen = nullptr;
    POINT seenAt{};
    UINT choice = 202;
    // Plays the user's part while the menu is up. It captures choice by reference, so setting that
    // to 0 later turns the same handler into a dismissal.
    headless::SetPopupMenuHandler([&](HMENU menu, POINT at) {
        seen = menu;
        seenAt = at;
        EXPECT_EQ(GetMenuItemCount(menu), 3) << "readable while it is shown";
        return choice;
    });
    recorder.messages.clear();
    EXPECT_TRUE(TrackPopupMenu(shown, TPM_RIGHTBUTTON, 150, 160, 0, hwnd, nullptr));
    EXPECT_EQ(seen, shown);
    EXPECT_EQ(seenAt.x, 150);
    EXPECT_EQ(seenAt.y, 160);
    EXPECT_TRUE(Received(hwnd, WM_COMMAND).empty()) << "posted, not sent";
    headless::Pump();
    ASSERT_EQ(Received(hwnd, WM_COMMAND).size(), 1u);
    EXPECT_EQ(LOWORD(Received(hwnd, WM_COMMAND)[0].wParam), 202);

    choice = 0;
    recorder.messages.clear();
    TrackPopupMenu(shown, TPM_RIGHTBUTTON, 0, 0, 0, hwnd, nullptr);
    headless::Pump();
    EXPECT_TRUE(Received(hwnd, WM_COMMAND).empty()) << "a dismissed menu sends nothing";
    // The count covers both calls, the dismissed one included.
    EXPECT_EQ(headless::PopupMenuCount(), 2);

    headless::ChooseMenuCommand(hwnd, 2001);
    headless::Pump();
    ASSERT_EQ(Received(hwnd, WM_COMMAND).size(), 1u);
    EXPECT_EQ(Received(hwnd, WM_COMMAND)[0].wParam, 2001u) << "a menu bar command";
}

}  // namespace

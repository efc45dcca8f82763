// Resource descriptions: menus, accelerators, dialog templates, strings and icons
// as C++ data. A module instance carries one ResourceSet; the Load* calls look
// names up in it without regard to case.
#pragma once
#include <span>

#include "platform/types.h"

struct MenuItemTemplate {
    const char* text = nullptr;  // null for a separator
    UINT id = 0;
    UINT flags = 0;  // MF_SEPARATOR, MF_POPUP, MF_CHECKED, MF_GRAYED
    std::span<const MenuItemTemplate> popup = {};
};

struct MenuTemplate {
    const char* name;
    std::span<const MenuItemTemplate> items;
};

struct AccelEntry {
    BYTE flags;  // FVIRTKEY with FALT, FCONTROL, FSHIFT
    WORD key;    // virtual key
    WORD command;
};

struct AccelTemplate {
    const char* name;
    std::span<const AccelEntry> entries;
};

// Control classes of dialog templates; any other name is a registered window class.
inline constexpr const char* kButtonClass = "BUTTON";
inline constexpr const char* kEditClass = "EDIT";
inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kComboBoxClass = "COMBOBOX";
inline constexpr const char* kListBoxClass = "LISTBOX";

struct DialogItemTemplate {
    const char* className;
    const char* text;  // for SS_ICON controls, the icon's name
    int id;            // -1 for controls without a number
    int x, y, cx, cy;  // dialog units
    DWORD style;       // WS_* and the class's own style bits
};

struct DialogTemplate {
    const char* name;
    const char* caption;  // null for no caption
    int x, y, cx, cy;     // dialog units
    DWORD style;
    std::span<const DialogItemTemplate> items;
};

struct StringResource {
    UINT id;
    const char* text;
};

// An icon as 32-bit ARGB pixels, rows top to bottom.
struct IconResource {
    const char* name;
    int width, height;
    std::span<const uint32_t> pixels;
};

struct ResourceSet {
    std::span<const MenuTemplate> menus;
    std::span<const AccelTemplate> accelerators;
    std::span<const DialogTemplate> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
};

// The module instance of a program: its resources and its path.
HINSTANCE CreateModuleInstance(const ResourceSet* resources);

// Lookups used by the layer itself (null when missing).
const MenuTemplate* FindMenuTemplate(HINSTANCE instance, const char* name);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name);
const IconResource* FindIconResource(HINSTANCE instance, const char* name);

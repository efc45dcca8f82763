// Menus: trees of items. LoadMenu copies a template into a new tree; popup menus
// are shown by the backend and the chosen command is posted to the owner.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

namespace {

// Keeps menus as trees of heap objects and gives out raw pointers to them as handles. The registry
// owns each object in `menus` and holds its address in `known`, so a handle can be checked by
// address before it is dereferenced; creation and destruction must change both together. Items
// link down to submenus and each submenu links back to its parent, which lets an edit deep in a
// tree reach the window at its root. Lookups go through FindItem, and edits made through the
// append, insert and check calls end in NotifyMenuChanged. Popup tracking runs a nested message
// loop until the backend reports an answer.
struct MenuRegistry {
    std::vector<std::unique_ptr<MenuObject>> menus;
    std::unordered_set<const MenuObject*> known;
};
MenuRegistry menuRegistry;

constexpr UINT NotFound = 0xFFFFFFFF;
constexpr UINT StateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR;

MenuObject* LiveMenu(HMENU menu) { return core::LiveMenu(menu); }

// The returned pointer stays valid while the registry grows, because the vector moves only the
// unique_ptrs and not the objects. Build relies on this when it recurses while holding its own
// menu.
HMENU NewMenu(bool popup) {
    auto menu = std::make_unique<MenuObject>();
    menu->popup = popup;
    menuRegistry.known.insert(menu.get());
    menuRegistry.menus.push_back(std::move(menu));
    return menuRegistry.menus.back().get();
}

HMENU Build(std::span<const MenuItemTemplate> items, bool popup) {
    HMENU menu = NewMenu(popup);
    for (const MenuItemTemplate& item : items) {
        MenuItem copy;
        copy.text = item.text ? item.text : "";
        // Bits outside StateFlags say how a call is meant, not what the item is, so they are not
        // stored.
        copy.flags = item.flags & StateFlags;
        copy.id = item.id;
        if (item.flags & MF_POPUP) {
            copy.submenu = Build(item.popup, true);
            // Without this link NotifyMenuChanged could not climb from the submenu to the window's
            // menu.
            copy.submenu->parent = menu;
            copy.id = 0;
        }
        // A template entry with neither text nor a popup becomes a separator even when its flags
        // don't say so.
        if (!item.text && !(item.flags & MF_POPUP)) copy.flags |= MF_SEPARATOR;
        menu->items.push_back(std::move(copy));
    }
    return menu;
}

struct Found {
    MenuObject* menu = nullptr;
    size_t index = 0;
    // Valid only when `menu` is set, and only until that menu's items are inserted or erased.
    MenuItem* item() const { return &menu->items[index]; }
};

// By position in `menu`, or by command anywhere in the tree below it.
Found FindItem(HMENU menu, UINT item, UINT flags) {
    MenuObject* m = LiveMenu(menu);
    if (!m) return {};
    if (flags & MF_BYPOSITION) return item < m->items.size() ? Found{m, item} : Found{};
    // The search is depth first and the first match wins: if a popup at position 0 holds command 5
    // and position 1 is also command 5, the one inside the popup is found. Popup entries and
    // separators never match by command; they can be reached by position only.
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& entry = m->items[i];
        if (entry.flags & MF_POPUP) {
            if (Found inner = FindItem(entry.submenu, item, flags); inner.menu) return inner;
        } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
            return {m, i};
        }
    }
    return {};
}

MenuItem MakeItem(HMENU menu, UINT flags, uintptr_t id, const char* text) {
    MenuItem item;
    item.flags = flags & StateFlags;
    item.text = text && !(flags & MF_SEPARATOR) ? text : "";
    if (flags & MF_POPUP) {
        // For a popup the id parameter carries the submenu's handle. From here on the submenu
        // belongs to this tree, and destroying the parent destroys it too.
        item.submenu = reinterpret_cast<HMENU>(id);
        if (MenuObject* sub = LiveMenu(item.submenu)) sub->parent = menu;
    } else {
        item.id = UINT(id);
    }
    return item;
}

// Frees the menu and every submenu in it. Handles are checked against the
// registry before use, so a stale one finds nothing.
void DestroyTree(MenuObject* m) {
    for (MenuItem& item : m->items)
        if (MenuObject* sub = LiveMenu(item.submenu)) DestroyTree(sub);
    // The window's pointer is cleared while `m` can still be read; the erase_if below frees the
    // object.
    if (WindowObject* w = core::Live(m->window); w && w->menu == m) w->menu = nullptr;
    menuRegistry.known.erase(m);
    std::erase_if(menuRegistry.menus, [m](const std::unique_ptr<MenuObject>& owned) { return owned.get() == m; });
}

}  // namespace

MenuObject* core::LiveMenu(HMENU menu) { return menu && menuRegistry.known.contains(menu) ? menu : nullptr; }

void core::NotifyMenuChanged(HMENU menu) {
    // Only the root's window is looked at, so a change in a tree that is not attached to a live
    // window tells nobody.
    MenuObject* m = LiveMenu(menu);
    while (m && LiveMenu(m->parent)) m = m->parent;
    if (m && Live(m->window)) backend::MenuChanged(m->window);
}

void core::DestroyWindowMenu(HWND hwnd) {
    WindowObject* w = Live(hwnd);
    if (w && w->menu) DestroyMenu(w->menu);
    // DestroyTree clears this pointer only when the menu names this window as its own; here it is
    // cleared in the other cases as well.
    if (w) w->menu = nullptr;
}

void core::ResetMenus() { menuRegistry = {}; }

HMENU LoadMenu(HINSTANCE instance, const char* name) {
    const MenuTemplate* found = FindMenuTemplate(instance, name);
    return found ? Build(found->items, false) : nullptr;
}

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    MenuObject* m = LiveMenu(menu);
    if (!m) return FALSE;
    // Only the menu the caller named needs unlinking from its parent. The submenus below it go
    // together with the items that refer to them.
    if (MenuObject* parent = LiveMenu(m->parent))  // no dangling popup item stays behind
        std::erase_if(parent->items, [m](const MenuItem& item) { return item.submenu == m; });
    DestroyTree(m);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    const MenuObject* m = LiveMenu(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
    return LiveMenu(m->items[size_t(position)].submenu);
}

int GetMenuItemCount(HMENU menu) {
    const MenuObject* m = LiveMenu(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    const MenuObject* m = LiveMenu(menu);
    if (!m || position < 0 || size_t(position) >= m->items.size()) return NotFound;
    const MenuItem& item = m->items[size_t(position)];
    // A popup entry has no command of its own, so it gives the same answer as a bad position.
    return (item.flags & MF_POPUP) ? NotFound : item.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    const Found found = FindItem(menu, item, flags);
    return found.menu ? found.item()->flags : NotFound;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
    const Found found = FindItem(menu, item, flags);
    if (!found.menu) return 0;
    const std::string& text = found.item()->text;
    // With no buffer the call measures: it returns the full length without the terminator.
    if (!buffer || size <= 0) return int(text.size());
    // One byte is kept for the terminator, which string::copy does not write. With size 4, "Open"
    // is cut to "Ope" and 3 is returned.
    const size_t count = std::min(text.size(), size_t(size - 1));
    text.copy(buffer, count);
    buffer[count] = '\0';
    return int(count);
}

BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t id, const char* text) {
    MenuObject* m = LiveMenu(menu);
    if (!m) return FALSE;
    m->items.push_back(MakeItem(menu, flags, id, text));
    core::NotifyMenuChanged(menu);
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t id, const char* text) {
    MenuObject* m = LiveMenu(menu);
    if (!m) return FALSE;
    if (flags & MF_BYPOSITION) {
        // A position past the end appends, so 0xFFFFFFFF adds the item last.
        const size_t at = position < m->items.size() ? position : m->items.size();
        m->items.insert(m->items.begin() + long(at), MakeItem(menu, flags & ~MF_BYPOSITION, id, text));
    } else {
        const Found found = FindItem(menu, position, flags);
        if (!found.menu) return FALSE;
        // The match may lie in a submenu, so the new item goes in front of it there, and that
        // submenu, not `menu`, is recorded as parent.
        found.menu->items.insert(found.menu->items.begin() + long(found.index), MakeItem(found.menu, flags, id, text));
    }
    core::NotifyMenuChanged(menu);
    return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    const Found found = FindItem(menu, item, flags);
    if (!found.menu) return NotFound;
    MenuItem* entry = found.item();
    const DWORD previous = entry->flags & MF_CHECKED;
    // Only the check bit changes; graying and the other state bits stay. The caller gets the old
    // check bit back, or NotFound when there is no such item.
    entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    core::NotifyMenuChanged(found.menu);
    return previous;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!core::Live(hwnd)) return FALSE;
    backend::MenuChanged(hwnd);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!LiveMenu(menu) || !core::Live(owner)) return FALSE;
    core::EnsureBackend();
    // The request lives on this stack frame while the backend holds its address, so the function
    // must not return before EndPopupMenu has marked it done or the popup has been cancelled.
    PopupMenuRequest request;
    request.menu = menu;
    request.at = {x, y};
    request.owner = owner;
    request.flags = flags;
    backend::ShowPopupMenu(&request);
    // False means a quit arrived while the popup was open. RunModalLoop has posted it again for
    // the outer loop.
    if (!core::RunModalLoop(request.done)) {
        backend::CancelPopupMenu(&request);
        return FALSE;
    }
    // Command 0 means nothing was chosen. The owner is checked again because messages handled in
    // the nested loop may have destroyed it.
    if (request.command && core::Live(owner)) core::PostUserCommand(owner, request.command);
    return TRUE;
}

void core::EndPopupMenu(PopupMenuRequest* request, UINT command) {
    if (!request) return;
    request->command = command;
    request->done = true;
    // The loop tests `done` only between messages, so one is posted to make a waiting GetMessage
    // return.
    core::WakeModalLoop();
}

BYTE core::MnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            // A doubled ampersand is a literal one, and both are skipped: "A && &b" gives 'B'.
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return BYTE(std::toupper(static_cast<unsigned char>(text[i + 1])));
        }
    return 0;
}

// Expects a nonzero mnemonic: 0 would match an item that has none. The comparison is with upper
// case, and submenus are not searched.
bool core::MenuHasMnemonic(HMENU menu, BYTE mnemonic) {
    const MenuObject* m = LiveMenu(menu);
    return m && std::ranges::any_of(m->items, [mnemonic](const MenuItem& item) { return MnemonicOf(item.text) == mnemonic; });
}

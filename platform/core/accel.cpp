// Accelerator tables: a key with its modifiers becomes a command.
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

// A loaded table; HACCEL handles point straight at it, and it lives until core::ResetAccelerators
// frees it.
struct AccelObject {
    std::vector<AccelEntry> entries;
};

namespace {

struct AccelRegistry {
    std::vector<std::unique_ptr<AccelObject>> tables;
    // Lets TranslateAccelerator check a handle by address alone, before anything reads through it.
    std::unordered_set<const AccelObject*> known;
};
AccelRegistry accelRegistry;

bool ModifiersMatch(BYTE flags) {
    // All three states must agree exactly: an FCONTROL entry does not fire while Shift is held
    // too.
    return bool(flags & FALT) == core::ModifierDown(ModAlt) && bool(flags & FCONTROL) == core::ModifierDown(ModControl) &&
           bool(flags & FSHIFT) == core::ModifierDown(ModShift);
}

bool Matches(const AccelEntry& entry, const MSG& msg) {
    if (entry.key != msg.wParam) return false;
    if (entry.flags & FVIRTKEY)
        return (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && ModifiersMatch(entry.flags);
    // A character entry matches the typed character.
    return msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
}

}  // namespace

void core::ResetAccelerators() { accelRegistry = {}; }

HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
    const AccelTemplate* found = core::FindAccelTemplate(instance, name);
    if (!found) return nullptr;
    auto table = std::make_unique<AccelObject>();
    // Each load makes its own copy, so loading one name twice gives two handles.
    table->entries.assign(found->entries.begin(), found->entries.end());
    // Must come before the move, which leaves `table` null; the object's address stays the same.
    accelRegistry.known.insert(table.get());
    accelRegistry.tables.push_back(std::move(table));
    return accelRegistry.tables.back().get();
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    if (!msg || !table || !accelRegistry.known.contains(table) || !core::Live(hwnd)) return 0;
    for (const AccelEntry& entry : table->entries)
        if (Matches(entry, *msg)) {
            // The first matching entry wins. The command is sent, not posted, so its handler has
            // finished before 1 is returned, whatever it answered.
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(entry.command, 1), 0);
            return 1;
        }
    return 0;
}

// Module instances and their resources, looked up by name without regard to case.
#include <strings.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/window_internal.h"
#include "platform/resource.h"
#include "platform/user.h"

// LoadCursor compares these names by their text, not by address, so an equal string in other
// storage or another letter case selects the same cursor.
const char* const IDC_ARROW = "#arrow";
const char* const IDC_IBEAM = "#ibeam";

namespace {

// Modules and icons live as long as the process: handles to them stay valid
// across headless::Reset, which tests rely on when they keep one instance.
struct ModuleRegistry {
    // Held through unique_ptr so that a growing vector moves only the pointers: the HINSTANCE
    // handed out is the object's address and must not change.
    std::vector<std::unique_ptr<ModuleObject>> modules;
    // Keyed by the resource's address, so loading the same icon twice gives the same handle.
    std::map<const IconResource*, std::unique_ptr<IconObject>> icons;
};
ModuleRegistry moduleRegistry;

CursorObject arrowCursor{CursorShape::Arrow};
CursorObject ibeamCursor{CursorShape::IBeam};

// A null name matches nothing, not even another null.
bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

template <typename Entry>
const Entry* FindByName(std::span<const Entry> entries, const char* name) {
    // With duplicate names the first entry in the table wins.
    for (const Entry& entry : entries)
        if (SameName(entry.name, name)) return &entry;
    return nullptr;
}

const ResourceSet* ResourcesOf(HINSTANCE instance) { return instance ? instance->resources : nullptr; }

}  // namespace

HINSTANCE CreateModuleInstance(const ResourceSet* resources) {
    auto module = std::make_unique<ModuleObject>();
    // Only the pointer is kept: the resource set must outlive every lookup made through this
    // instance.
    module->resources = resources;
    moduleRegistry.modules.push_back(std::move(module));
    return moduleRegistry.modules.back().get();
}

const MenuTemplate* FindMenuTemplate(HINSTANCE instance, const char* name) {
    const ResourceSet* set = ResourcesOf(instance);
    return set ? FindByName(set->menus, name) : nullptr;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name) {
    const ResourceSet* set = ResourcesOf(instance);
    return set ? FindByName(set->dialogs, name) : nullptr;
}

const IconResource* FindIconResource(HINSTANCE instance, const char* name) {
    const ResourceSet* set = ResourcesOf(instance);
    return set ? FindByName(set->icons, name) : nullptr;
}

const AccelTemplate* core::FindAccelTemplate(HINSTANCE instance, const char* name) {
    const ResourceSet* set = ResourcesOf(instance);
    return set ? FindByName(set->accelerators, name) : nullptr;
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
    const IconResource* resource = FindIconResource(instance, name);
    if (!resource) return nullptr;
    // The first request inserts an empty slot here, which the next line fills; later ones find the
    // icon already made.
    auto& icon = moduleRegistry.icons[resource];
    if (!icon) icon = std::make_unique<IconObject>(IconObject{resource});
    return icon.get();
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
    if (SameName(name, IDC_ARROW)) return &arrowCursor;
    if (SameName(name, IDC_IBEAM)) return &ibeamCursor;
    return nullptr;
}

int LoadString(HINSTANCE instance, UINT id, char* buffer, int size) {
    const ResourceSet* set = ResourcesOf(instance);
    if (!set || !buffer || size <= 0) return 0;
    for (const StringResource& entry : set->strings)
        if (entry.id == id) {
            // snprintf returns the length of the whole text, not of what fitted. With size 4,
            // "Hello" gives 5 and leaves "Hel" in the buffer, so the result is 3, without the
            // terminator.
            const int written = std::snprintf(buffer, size_t(size), "%s", entry.text);
            return written < size ? written : size - 1;
        }
    // An unknown id leaves an empty string, while the early return above does not touch the
    // buffer.
    buffer[0] = '\0';
    return 0;
}

// The procedure's own pointer serves as the instance thunk, so FreeProcInstance has nothing to
// release.
DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE) { return proc; }
ABORTPROC MakeProcInstance(ABORTPROC proc, HINSTANCE) { return proc; }
void FreeProcInstance(DLGPROC) {}
void FreeProcInstance(ABORTPROC) {}

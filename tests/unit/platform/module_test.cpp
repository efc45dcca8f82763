// Module instances: resources found by name without regard to case.
#include <gtest/gtest.h>

#include "platform/resource.h"
#include "platform/user.h"

namespace {

// The tables spell their names in upper or mixed case, so the lookups below, spelt differently,
// show that case is ignored.
constexpr MenuItemTemplate items[] = {{"Copy", 202}};
constexpr MenuTemplate menus[] = {{"TELMENU", items}};
constexpr AccelEntry keys[] = {{FVIRTKEY | FALT, 'X', 108}};
constexpr AccelTemplate accelerators[] = {{"QUICKKEYS", keys}};
constexpr DialogTemplate dialogs[] = {{"About", "About", 0, 0, 10, 10, WS_POPUP, {}}};
constexpr StringResource strings[] = {{1000, "Orvandale -- "}};
constexpr uint32_t pixels[] = {0xFF000000};
constexpr IconResource icons[] = {{"ORVANDALE", 1, 1, pixels}};
// The set sits at namespace scope because module instances are created from its address in more
// than one test.
const ResourceSet resources{menus, accelerators, dialogs, strings, icons};

TEST(Module, ResourcesAreFoundWithoutRegardToCase) {
    HINSTANCE instance = CreateModuleInstance(&resources);
    EXPECT_NE(FindMenuTemplate(instance, "telmenu"), nullptr);
    EXPECT_NE(FindDialogTemplate(instance, "ABOUT"), nullptr);
    // A name that is in no table gives null, not some other dialog.
    EXPECT_EQ(FindDialogTemplate(instance, "setup"), nullptr);
    EXPECT_NE(LoadAccelerators(instance, "QuickKeys"), nullptr);
    const HICON icon = LoadIcon(instance, "Orvandale");
    EXPECT_NE(icon, nullptr);
    // The second lookup differs in spelling and must still give the handle of the first.
    EXPECT_EQ(LoadIcon(instance, "orvandale"), icon) << "one handle per icon";
    EXPECT_EQ(LoadIcon(instance, "other"), nullptr);
    EXPECT_EQ(FindMenuTemplate(nullptr, "telmenu"), nullptr);
}

TEST(Module, StringsAreLoadedByIdAndCutToTheBuffer) {
    HINSTANCE instance = CreateModuleInstance(&resources);
    char buffer[20];
    // The result counts the trailing blank but not the terminating NUL: 9 letters, a blank, two
    // dashes and a blank make 13.
    EXPECT_EQ(LoadString(instance, 1000, buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "Orvandale -- ");
    char small[5];
    // Five bytes hold four characters and the NUL, and the result is the count copied, not the
    // full 13.
    EXPECT_EQ(LoadString(instance, 1000, small, sizeof small), 4);
    EXPECT_STREQ(small, "Orva");
    // An id that is not in the table gives length 0.
    EXPECT_EQ(LoadString(instance, 1, buffer, sizeof buffer), 0);
}

TEST(Module, PredefinedCursorsAndProcedureInstances) {
    EXPECT_NE(LoadCursor(nullptr, IDC_IBEAM), nullptr);
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_IBEAM));
    DLGPROC proc = [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return TRUE; };
    // No thunk is made: the instance of a procedure is the procedure itself, even for a null
    // module.
    EXPECT_EQ(MakeProcInstance(proc, nullptr), proc);
}

}  // namespace

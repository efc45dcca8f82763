// The process entry: the module instance of the program and its arguments go to
// the entry point, whose result is the exit code.
#include "platform/resource.h"
#include "platform/user.h"
#include "resources/resources.h"
#include "shell/app.h"

int main(int argc, char** argv) {
    HINSTANCE instance = CreateModuleInstance(&orvandaleResources);
    return OrvandaleMain(instance, nullptr, argc, argv, SW_SHOWNORMAL);
}

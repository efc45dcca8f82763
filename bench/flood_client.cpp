// The real program on the headless backend, for timing whole-process floods:
//
//   flood_client [--frames] host port
//
// It is the program's own entry point with the test backend linked in place of
// the desktop's. With --frames the terminal window's surface is rasterised once
// per 16 ms display frame whenever it changed, as the desktop backend presents
// it; without it nothing is ever rasterised (the cost of recording alone).
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/surface.h"
#include "platform/core/window_internal.h"
#include "platform/resource.h"
#include "platform/user.h"
#include "resources/resources.h"
#include "shell/app.h"

namespace {

constexpr unsigned FrameMilliseconds = 16;

struct FrameClock {
    uint64_t presentedGeneration = 0;
    long frames = 0;
};
FrameClock frameClock;

gboolean PresentFrame(gpointer) {
    WindowObject* w = app.mainWindow ? core::Live(app.mainWindow) : nullptr;
    if (w && w->surface && SurfaceGeneration(w->surface) != frameClock.presentedGeneration) {
        RasterizeSurface(w->surface, 1);
        frameClock.presentedGeneration = SurfaceGeneration(w->surface);
        ++frameClock.frames;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> arguments{argv[0]};
    bool frames = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = true;
        else
            arguments.push_back(argv[i]);
    }
    const int count = int(arguments.size());
    arguments.push_back(nullptr);
    if (frames) g_timeout_add(FrameMilliseconds, PresentFrame, nullptr);
    HINSTANCE instance = CreateModuleInstance(&orvandaleResources);
    const int code = OrvandaleMain(instance, nullptr, count, arguments.data(), SW_SHOWNORMAL);
    if (frames) std::fprintf(stderr, "flood_client: %ld frames presented\n", frameClock.frames);
    return code;
}

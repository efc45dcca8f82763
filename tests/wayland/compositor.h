// A Wayland compositor for tests: weston with its pixman renderer and a private
// runtime folder, either headless (no input, nothing on any screen) or nested
// in the test's X server through its x11 backend, where xdotool drives it as
// the user would. Screenshots come through weston's screenshooter.
#pragma once
#include <optional>
#include <string>

#include "tests/gui/desktop.h"

namespace wayland {

enum class Backend { Headless, NestedInX };

class Compositor {
public:
    ~Compositor() { Stop(); }
    // Tools that the compositor needs and that are not installed, blank-separated.
    static std::string MissingTools();
    // Starts weston (NestedInX needs DISPLAY) and points WAYLAND_DISPLAY,
    // XDG_RUNTIME_DIR and GDK_BACKEND at it for the programs started afterwards.
    bool Start(Backend backend, std::string* why);
    void Stop();
    // The compositor's whole output.
    std::optional<gui::Image> Screenshot();
    // Nested only: where weston's output lies on the X screen.
    std::optional<gui::Rect> OutputOnX() const;

private:
    gui::Process weston_;
    std::string runtime_;
    std::string xWindow_;
};

}  // namespace wayland

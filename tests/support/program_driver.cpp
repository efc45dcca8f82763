/*
 * Runs test steps from inside a program's own message loop. The timer callback gets no pointer to
 * its driver, so it finds the latest one through `running`. A tick calls the watches, then runs at
 * most one step, once its condition holds. The helpers below read live rows as text and keep them
 * when a chosen message box opens.
 */
#include "tests/support/program_driver.h"

#include "platform/headless.h"
#include "platform/user.h"
#include "shell/app.h"
#include "terminal/screen.h"

namespace {
ProgramDriver* running = nullptr;
constexpr unsigned TickMilliseconds = 10;
}  // namespace

ProgramDriver::ProgramDriver() {
    running = this;
    timer_ = SetTimer(nullptr, 0, TickMilliseconds, &ProgramDriver::Tick);
}

ProgramDriver::~ProgramDriver() {
    KillTimer(nullptr, timer_);
    // A later driver may have taken `running` over; clearing it then would stop that driver's
    // steps.
    if (running == this) running = nullptr;
}

ProgramDriver& ProgramDriver::When(std::function<bool()> condition, std::function<void()> action) {
    steps_.push_back({std::move(condition), std::move(action)});
    return *this;
}

ProgramDriver& ProgramDriver::Then(std::function<void()> action) {
    return When([] { return true; }, std::move(action));
}

ProgramDriver& ProgramDriver::EveryTick(std::function<void()> watch) {
    watches_.push_back(std::move(watch));
    return *this;
}

void ProgramDriver::Tick(HWND, UINT, UINT, DWORD) {
    ProgramDriver* self = running;
    if (!self) return;
    for (const auto& watch : self->watches_) watch();
    if (self->Finished()) return;
    Step& step = self->steps_[self->next_];
    if (!step.condition()) return;
    ++self->next_;  // before the action: it may run a nested loop that ticks again
    step.action();
}

std::string ScreenRowText(int row) {
    if (!screenBuffer || row < 0 || row >= ScreenRows) return {};
    std::string text(reinterpret_cast<const char*>(LineChars(FirstLiveLine + row)), ScreenColumns);
    // In a blank row nothing is found: npos + 1 wraps to 0 and the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool ScreenShows(const std::string& text) {
    for (int row = 0; row < ScreenRows; ++row)
        if (ScreenRowText(row).find(text) != std::string::npos) return true;
    return false;
}

void SnapshotAtBox(const std::string& text, Snapshot* snapshot) {
    headless::SetMessageBoxHandler([=](const headless::MessageBoxRecord& box) {
        // The rows are filled at the first match, so a later box with the same text changes
        // nothing. Only the pointer is captured: the snapshot must outlive the handler.
        if (box.text == text && snapshot->rows.empty()) {
            for (int row = 0; row < ScreenRows; ++row) snapshot->rows.push_back(ScreenRowText(row));
            char title[100] = {};
            GetWindowText(app.mainWindow, title, sizeof title);
            snapshot->title = title;
        }
        return IDOK;
    });
}

// Drives a program that runs its own message loop: steps run on the program's
// thread from a timer, each once its condition holds.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

class ProgramDriver {
public:
    ProgramDriver();
    ~ProgramDriver();
    // The action runs at the first tick at which the condition holds, after the
    // steps before it have run.
    ProgramDriver& When(std::function<bool()> condition, std::function<void()> action);
    ProgramDriver& Then(std::function<void()> action);  // at the next tick
    // Runs at every tick, before the next step's condition, to the end.
    ProgramDriver& EveryTick(std::function<void()> watch);
    bool Finished() const { return next_ == steps_.size(); }

private:
    static void Tick(HWND, UINT, UINT, DWORD);
    struct Step {
        std::function<bool()> condition;
        std::function<void()> action;
    };
    std::vector<Step> steps_;
    std::vector<std::function<void()>> watches_;
    size_t next_ = 0;
    UINT timer_ = 0;
};

// Text of a live-screen row (0 to 23) without trailing blanks; empty without a buffer.
std::string ScreenRowText(int row);
// Whether any live-screen row holds the text.
bool ScreenShows(const std::string& text);

// What the terminal window showed when a message box opened.
struct Snapshot {
    std::vector<std::string> rows;  // the 24 live-screen rows
    std::string title;
};
// Answers every message box with OK, first taking the snapshot when the first
// box with `text` opens.
void SnapshotAtBox(const std::string& text, Snapshot* snapshot);

// Timers: each one delivers WM_TIMER about every period from whichever loop runs.
// A timer that fell behind fires once, not once for every period it missed.
#include <algorithm>
#include <vector>

#include "platform/core/window_internal.h"

namespace {

// Keeps all timers in one unlocked table, keyed by window and id, and hands them out as messages
// when asked. NextTimerDue gives the earliest deadline, and TakeDueTimer builds the WM_TIMER
// message and sets the next deadline. The callback is not called here; it travels in the message's
// LPARAM.
struct TimerEntry {
    HWND hwnd = nullptr;
    UINT id = 0;
    UINT period = 0;
    TIMERPROC proc = nullptr;
    uint64_t due = 0;
};

struct TimerTable {
    std::vector<TimerEntry> timers;
    UINT nextThreadTimer = 1;  // ids of timers without a window
};
TimerTable timerTable;

constexpr UINT MinimumPeriod = 1;

}  // namespace

UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, TIMERPROC proc) {
    if (hwnd && !core::Live(hwnd)) return 0;
    // Without a window the caller's id is ignored and a fresh one is returned.
    if (!hwnd) id = timerTable.nextThreadTimer++;
    const TimerEntry entry{hwnd, id, milliseconds, proc, core::Now() + std::max(milliseconds, MinimumPeriod)};
    auto& timers = timerTable.timers;
    const auto same = std::ranges::find_if(timers, [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    // Setting an existing timer again replaces its period and callback and restarts its wait.
    if (same != timers.end())
        *same = entry;
    else
        timers.push_back(entry);
    // 0 means failure, so a window timer with id 0 reports 1, though its entry keeps id 0.
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id) {
    const size_t removed =
        std::erase_if(timerTable.timers, [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    return removed ? TRUE : FALSE;
}

void core::KillTimersOf(HWND hwnd) {
    std::erase_if(timerTable.timers, [&](const TimerEntry& t) { return t.hwnd == hwnd; });
}

void core::ResetTimers() { timerTable = {}; }

// `due` is left untouched when there are no timers.
bool core::NextTimerDue(uint64_t* due) {
    bool any = false;
    for (const TimerEntry& timer : timerTable.timers)
        if (!any || timer.due < *due) {
            *due = timer.due;
            any = true;
        }
    return any;
}

bool core::TakeDueTimer(HWND filter, MSG* msg, bool remove) {
    const uint64_t now = Now();
    TimerEntry* next = nullptr;
    for (TimerEntry& timer : timerTable.timers) {
        // The earliest deadline wins; on a tie, the entry first in the table.
        if (timer.due > now || (next && timer.due >= next->due)) continue;
        if (filter && !IsDescendant(filter, timer.hwnd)) continue;
        if (timer.hwnd && !Live(timer.hwnd)) continue;
        next = &timer;
    }
    if (!next) return false;
    *msg = {next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc), DWORD(now), windowManager.cursor};
    // Counted from now, not from the missed deadline: period 100, due at 1000 and taken at 1350
    // gives 1450. Without `remove` the timer stays due.
    if (remove) next->due = now + std::max(next->period, MinimumPeriod);
    return true;
}

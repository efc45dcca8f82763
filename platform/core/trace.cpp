// The message trace, for the tests that hold the two backends to one meaning:
// each message that reaches a window procedure of the program or a dialog
// procedure, as one line ("DisplayEmulatorClass WM_SYSKEYDOWN VK_MENU ctx
// held=A"), and the results the program reads from list boxes and choosers.
// Off unless the variable ORVANDALE_MESSAGE_TRACE names a file to append to,
// or a test of the headless backend collects the lines.
#include <glib.h>

#include <cstdio>
#include <string>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

namespace {

struct TraceState {
    bool checked = false;            // the variable has been read
    std::FILE* file = nullptr;       // from ORVANDALE_MESSAGE_TRACE
    std::vector<std::string>* lines = nullptr;  // a test's collection
};
TraceState trace;

enum class Detail { None, Key, Char, Command, Activate, Flag, Mouse, Code };

struct TracedMessage {
    UINT message;
    const char* name;
    Detail detail;
};
constexpr TracedMessage tracedMessages[] = {
    {WM_DESTROY, "WM_DESTROY", Detail::None},         {WM_SIZE, "WM_SIZE", Detail::Code},
    {WM_ACTIVATE, "WM_ACTIVATE", Detail::Activate},   {WM_SETFOCUS, "WM_SETFOCUS", Detail::None},
    {WM_KILLFOCUS, "WM_KILLFOCUS", Detail::None},
    {WM_ENABLE, "WM_ENABLE", Detail::Flag},           {WM_CLOSE, "WM_CLOSE", Detail::None},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW", Detail::Flag},   {WM_KEYDOWN, "WM_KEYDOWN", Detail::Key},
    {WM_KEYUP, "WM_KEYUP", Detail::Key},              {WM_CHAR, "WM_CHAR", Detail::Char},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN", Detail::Key},    {WM_SYSKEYUP, "WM_SYSKEYUP", Detail::Key},
    {WM_SYSCHAR, "WM_SYSCHAR", Detail::Char},         {WM_INITDIALOG, "WM_INITDIALOG", Detail::None},
    {WM_COMMAND, "WM_COMMAND", Detail::Command},      {WM_VSCROLL, "WM_VSCROLL", Detail::Code},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN", Detail::Mouse}, {WM_LBUTTONUP, "WM_LBUTTONUP", Detail::Mouse},
    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN", Detail::Mouse}, {WM_RBUTTONUP, "WM_RBUTTONUP", Detail::Mouse},
    {WM_NCRBUTTONDOWN, "WM_NCRBUTTONDOWN", Detail::None},
};

struct KeyName {
    WORD key;
    const char* name;
};
constexpr KeyName keyNames[] = {
    {VK_BACK, "VK_BACK"},     {VK_TAB, "VK_TAB"},         {VK_RETURN, "VK_RETURN"},   {VK_SHIFT, "VK_SHIFT"},
    {VK_CONTROL, "VK_CONTROL"}, {VK_MENU, "VK_MENU"},     {VK_ESCAPE, "VK_ESCAPE"},   {VK_SPACE, "VK_SPACE"},
    {VK_PRIOR, "VK_PRIOR"},   {VK_NEXT, "VK_NEXT"},       {VK_END, "VK_END"},         {VK_HOME, "VK_HOME"},
    {VK_LEFT, "VK_LEFT"},     {VK_UP, "VK_UP"},           {VK_RIGHT, "VK_RIGHT"},     {VK_DOWN, "VK_DOWN"},
    {VK_INSERT, "VK_INSERT"}, {VK_DELETE, "VK_DELETE"},   {VK_MULTIPLY, "VK_MULTIPLY"}, {VK_ADD, "VK_ADD"},
    {VK_SUBTRACT, "VK_SUBTRACT"}, {VK_DECIMAL, "VK_DECIMAL"}, {VK_DIVIDE, "VK_DIVIDE"},
};

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}


// The modifiers GetKeyState reports while the message is handled.
std::string Held() {
    std::string held;
    if (core::ModifierDown(ModShift)) held += 'S';
    if (core::ModifierDown(ModControl)) held += 'C';
    if (core::ModifierDown(ModAlt)) held += 'A';
    return " held=" + (held.empty() ? std::string("-") : held);
}

// The flags of a key message's long parameter that the program's logic can see.
std::string KeyFlags(LPARAM lParam) {
    const auto bits = DWORD(uintptr_t(lParam));
    std::string flags;
    if (bits & (DWORD(1) << 29)) flags += " ctx";
    if (bits & (DWORD(1) << 30)) flags += " prev";
    return flags;
}

std::string CharText(WPARAM character) {
    if (character > 32 && character < 127 && character != '\'') return "'" + std::string(1, char(character)) + "'";
    return Hex(unsigned(character));
}

constexpr const char* activateCodes[] = {"WA_INACTIVE", "WA_ACTIVE", "WA_CLICKACTIVE"};

std::string DetailText(const TracedMessage& traced, WPARAM wParam, LPARAM lParam) {
    switch (traced.detail) {
        case Detail::Key: return " " + core::TraceKeyName(wParam) + KeyFlags(lParam) + Held();
        case Detail::Char: return " " + CharText(wParam) + KeyFlags(lParam);
        case Detail::Command: return " " + std::to_string(LOWORD(wParam)) + " code=" + std::to_string(HIWORD(wParam));
        case Detail::Activate:
            return LOWORD(wParam) < std::size(activateCodes) ? std::string(" ") + activateCodes[LOWORD(wParam)] : "";
        case Detail::Flag: return wParam ? " 1" : " 0";
        case Detail::Mouse: return " keys=" + Hex(unsigned(wParam));
        case Detail::Code: return " " + std::to_string(LOWORD(wParam));  // a scroll code, a size type
        case Detail::None: return "";
    }
    return "";
}

void Write(const std::string& line) {
    if (trace.lines) trace.lines->push_back(line);
    if (trace.file) {
        std::fputs((line + "\n").c_str(), trace.file);
        std::fflush(trace.file);
    }
}

}  // namespace

bool core::Tracing() {
    if (!trace.checked) {
        trace.checked = true;
        if (const char* path = g_getenv("ORVANDALE_MESSAGE_TRACE"); path && *path) trace.file = std::fopen(path, "a");
        // The trace is this process's: instances it starts do not write into it.
        g_unsetenv("ORVANDALE_MESSAGE_TRACE");
    }
    return trace.file || trace.lines;
}

void core::CollectTrace(std::vector<std::string>* lines) { trace.lines = lines; }

std::string core::TraceName(HWND hwnd) {
    const WindowObject* w = Live(hwnd);
    if (!w) return "(none)";
    if (w->dialog) return "dialog:" + w->dialog->templateName;
    if (w->kind != ControlKind::None && IsChildWindow(w)) return TraceName(w->parent) + "/" + std::to_string(w->id);
    return w->windowClass ? w->windowClass->name : "(window)";
}

void core::TraceMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Tracing()) return;
    for (const TracedMessage& traced : tracedMessages)
        if (traced.message == message) {
            Write(TraceName(hwnd) + " " + traced.name + DetailText(traced, wParam, lParam));
            return;
        }
}

void core::TraceResult(const std::string& line) {
    if (Tracing()) Write(line);
}

std::string core::TraceKeyName(WPARAM key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
    if (key >= VK_F1 && key <= VK_F12) return "VK_F" + std::to_string(key - VK_F1 + 1);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return "VK_NUMPAD" + std::to_string(key - VK_NUMPAD0);
    for (const KeyName& k : keyNames)
        if (k.key == key) return k.name;
    return Hex(unsigned(key));
}

// Basic types, handles and records of the window-system layer.
// The program sees handles only as opaque pointers; the layer's core owns the objects.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using ATOM = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // red in the low byte, then green, then blue

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr COLORREF RGB(int r, int g, int b) {
    return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }

constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int low, int high) { return LPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16)); }
constexpr WPARAM MAKEWPARAM(int low, int high) { return WPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16)); }
// Signed coordinates packed in a long parameter (mouse messages).
constexpr int GET_X_LPARAM(LPARAM v) { return int16_t(LOWORD(uintptr_t(v))); }
constexpr int GET_Y_LPARAM(LPARAM v) { return int16_t(HIWORD(uintptr_t(v))); }

// Opaque objects of the layer.
struct WindowObject;
struct DcObject;
struct GdiObject;
struct MenuObject;
struct AccelObject;
struct ModuleObject;
struct GlobalObject;
struct IconObject;
struct CursorObject;

using HWND = WindowObject*;
using HDC = DcObject*;
using HGDIOBJ = GdiObject*;
using HFONT = GdiObject*;
using HBRUSH = GdiObject*;
using HBITMAP = GdiObject*;
using HMENU = MenuObject*;
using HACCEL = AccelObject*;
using HINSTANCE = ModuleObject*;
using HGLOBAL = GlobalObject*;
using HICON = IconObject*;
using HCURSOR = CursorObject*;

struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    int x = 0, y = 0;
};
struct SIZE {
    int cx = 0, cy = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
using ABORTPROC = BOOL (*)(HDC, int);
using FARPROC = void (*)();

// Device contexts, fonts, text and rectangles, printer contexts and the common
// choosers (font, colour, printer): the drawing half of the layer.
#pragma once
#include "platform/types.h"

// ---- Fonts ----
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;

// A positive height asks for that cell height in pixels, a negative one for that
// character (em) height. The face is matched through fontconfig.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                 BYTE pitchAndFamily, const char* face);

constexpr int LF_FACESIZE = 32;
struct LOGFONT {
    int lfHeight = 0;
    int lfWidth = 0;
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
HFONT CreateFontIndirect(const LOGFONT* font);

// ---- Objects ----
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // returns the previously selected object of that kind
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF colour);
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
HGDIOBJ GetStockObject(int index);

// ---- Drawing ----
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
// Several strings in one call, each drawn exactly as TextOut draws it, in
// order; a string without text draws nothing. With pdx (n distances from one
// character's origin to the next) each character is drawn at its own origin as
// TextOut draws a one-character string there. uiFlags and rcl are not used.
struct POLYTEXT {
    int x = 0, y = 0;
    UINT n = 0;
    const char* lpstr = nullptr;
    UINT uiFlags = 0;
    RECT rcl{};
    const int* pdx = nullptr;
};
BOOL PolyTextOut(HDC dc, const POLYTEXT* strings, int count);
SIZE GetTextExtent(HDC dc, const char* text, int count);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);  // complements every colour bit

// ---- Device contexts ----
HDC CreateDC(const char* driver, const char* device, const char* output, const void* initData);
BOOL DeleteDC(HDC dc);
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

// ---- Printing ----
// A printer context comes from PrintDlg (PD_RETURNDC) or from CreateDC with the
// names of its DEVNAMES block. Its device units and page size are those of the
// chosen printer and paper; while no font is selected it draws in a monospace
// face in which an 80-character line fits the page width. The calls below
// return a positive value on success and one of these on failure:
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;  // the abort procedure returned FALSE: the document is gone
struct DOCINFO {
    int cbSize = 0;
    const char* lpszDocName = nullptr;
    const char* lpszOutput = nullptr;
};
int StartDoc(HDC dc, const DOCINFO* info);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
int StartPage(HDC dc);
int EndPage(HDC dc);
// The context calls the abort procedure (with itself and 0) at every EndPage and
// every few lines of text drawn; when it returns FALSE the document is thrown
// away and that call and every later one on the document fail.
int SetAbortProc(HDC dc, ABORTPROC proc);

// ---- Common choosers ----
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_NOSELECTION = 0x00000004;

struct DEVNAMES {
    WORD wDriverOffset = 0;
    WORD wDeviceOffset = 0;
    WORD wOutputOffset = 0;
    WORD wDefault = 0;
};

struct PRINTDLG {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;
    HGLOBAL hDevNames = nullptr;
    HDC hDC = nullptr;
    DWORD Flags = 0;
    WORD nFromPage = 0;
    WORD nToPage = 0;
    WORD nMinPage = 0;
    WORD nMaxPage = 0;
    WORD nCopies = 0;
    HINSTANCE hInstance = nullptr;
};
BOOL PrintDlg(PRINTDLG* record);

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_ANSIONLY = 0x00000400;
constexpr DWORD CF_FIXEDPITCHONLY = 0x00004000;
constexpr WORD SCREEN_FONTTYPE = 0x2000;

struct CHOOSEFONT {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HDC hDC = nullptr;
    LOGFONT* lpLogFont = nullptr;
    int iPointSize = 0;
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
    WORD nFontType = 0;
};
BOOL ChooseFont(CHOOSEFONT* record);

constexpr DWORD CC_RGBINIT = 0x00000001;
struct CHOOSECOLOR {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;
    DWORD Flags = 0;
};
BOOL ChooseColor(CHOOSECOLOR* record);

// Global memory, the private profile store, processes and libraries, standard output.
#pragma once
#include "platform/types.h"

// ---- Global memory ----
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalHandle(const void* address);
HGLOBAL GlobalFree(HGLOBAL block);  // null on success
DWORD GlobalSize(HGLOBAL block);

// ---- Private profile store ----
// A file name without a directory resolves to $XDG_CONFIG_HOME/orvandale/
// (by default ~/.config/orvandale/). Sections and keys compare without regard to case.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                            const char* file);
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// ---- Processes and modules ----
// Splits the command line as the C run-time does (blanks and tabs separate,
// double quotes group) and starts the program directly, never through a shell.
// Returns a value above 31 on success.
UINT WinExec(const char* commandLine, int showCode);
int GetModuleFileName(HINSTANCE instance, char* buffer, int size);

HINSTANCE LoadLibrary(const char* name);  // a handle below 32 means failure
FARPROC GetProcAddress(HINSTANCE library, const char* name);
void FreeLibrary(HINSTANCE library);

// ---- Standard output ----
// The process's standard output, wherever it goes (a terminal, a pipe, a file).
struct StreamObject;
using HANDLE = StreamObject*;
constexpr DWORD STD_OUTPUT_HANDLE = DWORD(-11);

HANDLE GetStdHandle(DWORD which);  // null for any other stream
// Writes all `count` bytes (as many system writes as it takes); FALSE when the
// stream failed, with what was written so far in *written. `overlapped` is unused.
BOOL WriteFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void* overlapped);

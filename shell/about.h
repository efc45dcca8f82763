// The About box and the splash window.
#pragma once
#include "platform/user.h"

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SPLASHDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

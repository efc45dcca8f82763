// Internal: the drawing surface behind a window's client area or a printer page.
// Drawing calls record operations cheaply; pixels are produced only when the
// surface is presented or read back.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/types.h"

typedef struct _cairo_surface cairo_surface_t;

struct Surface;

// The rectangle common to both; empty (right <= left or bottom <= top) when they do not meet.
inline RECT Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// New surfaces, and the area a resize adds, are white.
Surface* CreateSurface(int width, int height);
void ResizeSurface(Surface* surface, int width, int height);
void DestroySurface(Surface* surface);
int SurfaceWidth(const Surface* surface);
int SurfaceHeight(const Surface* surface);

// A device context that draws onto the surface; `window` may be null.
HDC CreateSurfaceDC(Surface* surface, HWND window);
void ReleaseSurfaceDC(HDC dc);
void ClipSurfaceDC(HDC dc, const RECT& clip);  // from now on it draws inside `clip` only

// Rasterises what is pending and returns the pixel (COLORREF layout).
COLORREF ReadSurfacePixel(Surface* surface, int x, int y);
// Rasterises what is pending; the image stays valid until the next drawing call.
// `scale` is the display's scale factor (1 on ordinary displays).
cairo_surface_t* RasterizeSurface(Surface* surface, int scale);
// Changes with every drawing call, so a backend can tell when to present again.
uint64_t SurfaceGeneration(const Surface* surface);
// The rectangle that drawing has changed since the last call (empty when
// nothing has), so a backend can send the display only that part.
RECT TakeSurfaceDamage(Surface* surface);

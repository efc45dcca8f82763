// Test API: reading back what device contexts drew.
#pragma once
#include <cstddef>

#include "platform/core/surface.h"

namespace headless {
// The pixel at (x, y) of the surface that a surface DC draws on; 0xFFFFFFFF
// outside it or for a DC without a surface.
COLORREF ReadDCPixel(HDC dc, int x, int y);
// Drawing operations recorded on the surface and not yet rasterised.
std::size_t PendingOperations(const Surface* surface);
}  // namespace headless

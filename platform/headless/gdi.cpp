/*
 * Forwards test queries to the surface core; only the pixel read first checks that the DC has a
 * surface.
 */
#include "platform/headless_gdi.h"

#include "platform/core/dc_internal.h"

namespace headless {
COLORREF ReadDCPixel(HDC dc, int x, int y) {
    if (!dc || dc->target != DcTarget::Surface) return 0xFFFFFFFF;
    return ReadSurfacePixel(dc->surface, x, y);
}

std::size_t PendingOperations(const Surface* surface) { return PendingSurfaceOperations(surface); }
}  // namespace headless

// Writes the program's icon resource as a PNG for the desktop: the 32 by 32
// pixels as they are, or enlarged by a whole factor without smoothing.
// Usage: orvandale-icon OUTPUT.png [SIZE]
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

#include "platform/resource.h"
#include "resources/resources.h"

namespace {

// Premultiplied ARGB, as cairo keeps it.
uint32_t Premultiplied(uint32_t argb) {
    const uint32_t alpha = argb >> 24;
    // Adding 127 before dividing rounds to the nearest value: 3 at alpha 128 gives (384 + 127) /
    // 255 = 2, where plain division would give 1. Alpha 255 leaves a channel unchanged.
    auto channel = [alpha](uint32_t value) { return (value * alpha + 127) / 255; };
    return (alpha << 24) | (channel((argb >> 16) & 0xFF) << 16) | (channel((argb >> 8) & 0xFF) << 8) |
           channel(argb & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [SIZE]\n", argv[0]);
        // Exit code 2 means unusable arguments; 1 means the icon was not found or the PNG could
        // not be written.
        return 2;
    }
    const IconResource* icon = FindIconResource(CreateModuleInstance(&orvandaleResources), "orvandale");
    if (!icon) {
        std::fprintf(stderr, "%s: the program has no icon resource\n", argv[0]);
        return 1;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : icon->width;
    const int factor = size / icon->width;
    // Integer division drops the remainder, so multiplying back exposes it: 48 over a width of 32
    // gives factor 1, and 32 != 48. Non-numeric text becomes 0 and fails the first test.
    if (factor < 1 || factor * icon->width != size || icon->width != icon->height) {
        std::fprintf(stderr, "%s: the size must be a multiple of %d\n", argv[0], icon->width);
        return 2;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < size; ++y) {
        // The stride counts bytes, so it is applied before the cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        // With factor 2, columns 0 and 1 both read source column 0.
        for (int x = 0; x < size; ++x) row[x] = Premultiplied(icon->pixels[size_t((y / factor) * icon->width + x / factor)]);
    }
    // Cairo must be told about pixels written behind its back.
    cairo_surface_mark_dirty(image);
    const cairo_status_t status = cairo_surface_write_to_png(image, argv[1]);
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}

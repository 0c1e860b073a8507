// The window icon's pixels: icons/icon.png decoded at build time into
// straight RGBA, 256 x 256, rows top down (262,144 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quor {

extern const uint8_t WINDOW_ICON_RGBA[];
extern const size_t WINDOW_ICON_RGBA_SIZE;

}  // namespace quor

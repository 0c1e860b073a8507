// JIS tables of the text codec (generated into codec_tables.cc by
// tools/gen_codec_tables.mjs from the WHATWG index data).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quor {

constexpr size_t kJis0208Size = 11280;        // pointers of index jis0208
constexpr size_t kJis0212Size = 8836;         // pointers of index jis0212
constexpr size_t kJis0208ReverseBlocks = 98;  // 256-code-point blocks with a mapping

// Pointer -> code point; 0 means the index has no code point there.
extern const uint16_t kJis0208[kJis0208Size];
extern const uint16_t kJis0212[kJis0212Size];

// Code point -> pointer + 1 (0 = none), looked up through the block map.
extern const uint8_t kJis0208ReverseBlock[256];
extern const uint16_t kEucJpPointer[kJis0208ReverseBlocks][256];
extern const uint16_t kShiftJisPointer[kJis0208ReverseBlocks][256];

// Looks a code point up in one of the reverse tables; -1 when it has no pointer.
inline int jis0208_reverse(const uint16_t (*table)[256], uint32_t cp) {
  if (cp > 0xFFFF) return -1;
  unsigned block = kJis0208ReverseBlock[cp >> 8];
  if (block == 0) return -1;
  return static_cast<int>(table[block - 1][cp & 0xFF]) - 1;
}

}  // namespace quor

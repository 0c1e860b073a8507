// Text encodings of the WHATWG Encoding Standard that the engine needs:
// decoders for UTF-8, UTF-16LE, UTF-16BE, Shift_JIS and EUC-JP, and encoders
// for Shift_JIS and EUC-JP. Decoded text is UTF-8; malformed input becomes
// U+FFFD and never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quor {

enum class Encoding { Utf8, Utf16Le, Utf16Be, ShiftJis, EucJp };

// The Standard's "decode": a byte order mark (UTF-8, UTF-16LE or UTF-16BE)
// at the start of the input overrides enc and is removed. Appends to *out.
void decode_with_bom(Encoding enc, std::string_view bytes, std::string* out);

// UTF-8 without the byte-order-mark rule: each maximal ill-formed subpart
// becomes one U+FFFD. Appends to *out.
void decode_utf8(std::string_view bytes, std::string* out);

// True when bytes are well-formed UTF-8. With allow_cut_tail an incomplete
// (but so far valid) sequence at the very end does not count against it.
bool is_valid_utf8(std::string_view bytes, bool allow_cut_tail);

// Number of U+FFFD characters in a UTF-8 text.
size_t count_replacement_chars(std::string_view utf8);

// Encodes UTF-8 text as Shift_JIS or EUC-JP (enc must be one of these);
// a character without a mapping is written as "&#" code point ";". Ill-formed
// input is first read as UTF-8 with U+FFFD replacement. Appends to *out.
void encode_legacy(Encoding enc, std::string_view utf8, std::string* out);

}  // namespace quor

// Fuzz target: the text codecs. The first byte picks the decoder, the rest is
// the input. Every decoder's output is well-formed UTF-8; valid UTF-8 passes
// the UTF-8 decoder unchanged; the decoded text, encoded as Shift_JIS and as
// EUC-JP and decoded again, gives back every character that has a mapping and
// "&#N;" for every other; written as UTF-16 and decoded, it comes back whole.
#include <string>

#include "fuzz_util.h"
#include "import_line.h"
#include "text_codec.h"

namespace quor::fuzz {
namespace {

const Encoding DECODERS[] = {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::ShiftJis,
                             Encoding::EucJp};

std::string decode(Encoding enc, std::string_view bytes) {
  std::string out;
  decode_with_bom(enc, bytes, &out);
  return out;
}

std::string char_ref(char32_t cp) { return "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";"; }

// What one character gives after encoding and decoding again: itself, the
// character the encoder writes in its place, or its character reference.
std::string round_trip_of(Encoding enc, char32_t cp) {
  std::string ch, bytes;
  append_utf8(&ch, cp);
  encode_legacy(enc, ch, &bytes);
  if (bytes == char_ref(cp)) return bytes;
  switch (cp) {
    case 0xA5: return "\\";     // YEN SIGN is written as 0x5C
    case 0x203E: return "~";    // OVERLINE is written as 0x7E
    case 0x2212: return "\xEF\xBC\x8D";  // MINUS SIGN is written as FULLWIDTH HYPHEN-MINUS
    default: return ch;
  }
}

void check_legacy_round_trip(Encoding enc, const std::string& text, const std::vector<char32_t>& cps) {
  // A leading "a" keeps the encoded bytes from starting like a byte order mark.
  std::string bytes;
  encode_legacy(enc, "a" + text, &bytes);
  std::string back = decode(enc, bytes);
  FUZZ_CHECK(!back.empty() && back[0] == 'a', "round trip lost its first byte");
  back.erase(0, 1);
  std::string expected;
  for (char32_t cp : cps) expected += round_trip_of(enc, cp);
  FUZZ_CHECK(back == expected, "%s round trip differs", enc == Encoding::ShiftJis ? "Shift_JIS" : "EUC-JP");
}

void check_utf16_round_trip(bool big_endian, const std::string& text, const std::vector<char32_t>& cps) {
  std::string bytes;
  auto unit = [&](uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  };
  unit('a');
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  std::string back = decode(big_endian ? Encoding::Utf16Be : Encoding::Utf16Le, bytes);
  FUZZ_CHECK(back == "a" + text, "UTF-16%s round trip differs", big_endian ? "BE" : "LE");
}

}  // namespace
}  // namespace quor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor;
  using namespace quor::fuzz;
  if (size == 0) return 0;
  const Encoding enc = DECODERS[data[0] % 5];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const bool valid = utf8_ok(bytes);
  FUZZ_CHECK(is_valid_utf8(bytes, false) == valid, "is_valid_utf8 says %d", !valid);
  if (valid) FUZZ_CHECK(is_valid_utf8(bytes, true), "a cut tail rejects valid text");
  std::string plain;
  decode_utf8(bytes, &plain);
  FUZZ_CHECK(utf8_ok(plain), "the UTF-8 decoder wrote ill-formed UTF-8");
  if (valid) FUZZ_CHECK(plain == bytes, "the UTF-8 decoder changed valid text");

  const std::string text = decode(enc, bytes);
  FUZZ_CHECK(utf8_ok(text), "decoder %d wrote ill-formed UTF-8", static_cast<int>(enc));
  const std::vector<char32_t> cps = code_points(text);
  size_t replacements = 0;
  for (char32_t cp : cps) replacements += cp == 0xFFFD;
  FUZZ_CHECK(count_replacement_chars(text) == replacements, "U+FFFD count");

  check_legacy_round_trip(Encoding::ShiftJis, text, cps);
  check_legacy_round_trip(Encoding::EucJp, text, cps);
  check_utf16_round_trip(false, text, cps);
  check_utf16_round_trip(true, text, cps);

  // Encoders take any bytes; ill-formed input is read with U+FFFD first.
  std::string raw_encoded;
  encode_legacy(data[0] & 1 ? Encoding::ShiftJis : Encoding::EucJp, bytes, &raw_encoded);

  size_t bom = 0;
  detect_encoding(bytes, &bom);
  FUZZ_CHECK(bom <= bytes.size(), "byte order mark of %zu bytes", bom);
  std::vector<std::string_view> fields;
  std::string unquoted;
  if (split_fields(text, &fields, &unquoted)) {
    FUZZ_CHECK(!fields.empty(), "a record without fields");
    for (std::string_view f : fields) {
      const bool in_text = f.data() >= text.data() && f.data() + f.size() <= text.data() + text.size();
      const bool in_unquoted =
          f.data() >= unquoted.data() && f.data() + f.size() <= unquoted.data() + unquoted.size();
      FUZZ_CHECK(f.empty() || in_text || in_unquoted, "field outside the text");
    }
  }
  return 0;
}

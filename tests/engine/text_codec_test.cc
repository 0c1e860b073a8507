// Decoders and encoders of the text codec, case by case against the Encoding
// Standard's algorithms, plus a round trip of every character the encoders map.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "text_codec.h"

namespace quor {
namespace {

using namespace std::literals;

// Bytes as hex, for failure messages.
std::string hex(std::string_view s) {
  // Each byte is split into two nibbles looked up in this table, for example 0xC3 becoming "C3",
  // with a space between bytes.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The code point is encoded by range into one to four bytes. For U+00E9, 0xE9 >> 6 is 3, giving
// 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9. Surrogates are not rejected here; the callers skip
// them.
std::string utf8_of(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

struct DecodeCase {
  const char* name;
  std::string_view in;
  std::string_view want;  // UTF-8
};

// The "pre|" prefix checks that the decoder appends to its output rather than replacing it.
// substr(4) then shows only the appended bytes on failure.
void check_decode(Encoding enc, const DecodeCase& c) {
  std::string out = "pre|";
  decode_with_bom(enc, c.in, &out);
  EXPECT_EQ(out, "pre|"s + std::string(c.want)) << c.name << ": in " << hex(c.in) << ", got " << hex(out.substr(4));
}

// Each maximal prefix that could still begin a valid sequence becomes one U+FFFD. For example, E0
// A0 is such a prefix, so "E0 A0 A" gives one U+FFFD then "A". After E0 a byte of 80 is out of
// range, so "E0 80" gives two.
TEST(TextCodecDecode, Utf8MaximalSubparts) {
  const DecodeCase cases[] = {
      {"empty", ""sv, ""sv},
      {"ascii with NUL", "a\0b"sv, "a\0b"sv},
      {"two-, three- and four-byte", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"sv, "\u00E9\u3042\U0001F600"sv},
      {"boundaries", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"sv, "\uD7FF\uE000\U0010FFFF"sv},
      {"lone continuation", "\x80"sv, "\uFFFD"sv},
      {"invalid lead C0 C1 F5 FF", "\xC0\xC1\xF5\xFF"sv, "\uFFFD\uFFFD\uFFFD\uFFFD"sv},
      {"overlong C0 AF", "\xC0\xAF"sv, "\uFFFD\uFFFD"sv},
      {"F0 then 80 below its lower bound", "\xF0\x80\x80"sv, "\uFFFD\uFFFD\uFFFD"sv},
      {"E0 80 overlong", "\xE0\x80"sv, "\uFFFD\uFFFD"sv},
      {"E0 A0 then ASCII", "\xE0\xA0" "A"sv, "\uFFFDA"sv},
      {"surrogate ED A0 80", "\xED\xA0\x80"sv, "\uFFFD\uFFFD\uFFFD"sv},
      {"above U+10FFFF", "\xF4\x90\x80\x80"sv, "\uFFFD\uFFFD\uFFFD\uFFFD"sv},
      {"cut four-byte then ASCII", "\xF0\x9F\x98" "A"sv, "\uFFFDA"sv},
      {"cut two-byte at end", "a\xC3"sv, "a\uFFFD"sv},
      {"cut three-byte at end", "\xE3\x81"sv, "\uFFFD"sv},
      {"cut four-byte at end", "\xF0\x9F\x98"sv, "\uFFFD"sv},
      {"lead after lead", "\xE3\xE3\x81\x82"sv, "\uFFFD\u3042"sv},
      {"Unicode's example", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d"sv,
       "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"sv},
  };
  for (const auto& c : cases) check_decode(Encoding::Utf8, c);
}

// decode_utf8 does not strip a byte order mark: it comes out as U+FEFF, and bad bytes are still
// replaced.
TEST(TextCodecDecode, Utf8WithoutBomRuleKeepsTheMark) {
  std::string out;
  decode_utf8("\xEF\xBB\xBF" "A\xE0\xA0" "B"sv, &out);
  EXPECT_EQ(out, "\uFEFFA\uFFFDB");
}

// Unpaired surrogates and a trailing odd byte each become U+FFFD. A lead surrogate followed only
// by a lone odd byte yields a single replacement, not two.
TEST(TextCodecDecode, Utf16) {
  const DecodeCase le[] = {
      {"ascii and NUL", "A\0\0\0B\0"sv, "A\0B"sv},
      {"BMP", "\x42\x30\xFF\xFE"sv, "\u3042\uFEFF"sv},
      {"pair", "\x3D\xD8\x00\xDE"sv, "\U0001F600"sv},
      {"lone lead then ASCII", "\x3D\xD8" "A\0"sv, "\uFFFDA"sv},
      {"lone trail", "\x00\xDE" "A\0"sv, "\uFFFDA"sv},
      {"lead, lead, trail", "\x3D\xD8\x3D\xD8\x00\xDE"sv, "\uFFFD\U0001F600"sv},
      {"lead at end", "A\0\x3D\xD8"sv, "A\uFFFD"sv},
      {"odd byte at end", "A\0B"sv, "A\uFFFD"sv},
      {"lead and odd byte at end: one error", "\x3D\xD8" "A"sv, "\uFFFD"sv},
  };
  for (const auto& c : le) check_decode(Encoding::Utf16Le, c);
  const DecodeCase be[] = {
      {"ascii", "\0A\0B"sv, "AB"sv},
      {"pair", "\xD8\x3D\xDE\x00"sv, "\U0001F600"sv},
      {"lone lead then BMP", "\xD8\x3D\x30\x42"sv, "\uFFFD\u3042"sv},
      {"odd byte at end", "\x30\x42\x30"sv, "\u3042\uFFFD"sv},
  };
  for (const auto& c : be) check_decode(Encoding::Utf16Be, c);
}

// When a trail byte is ASCII it is put back and decoded on its own after the U+FFFD. Any other
// unusable trail byte is consumed into that U+FFFD.
TEST(TextCodecDecode, ShiftJis) {
  const DecodeCase cases[] = {
      {"ascii", "a,b\n"sv, "a,b\n"sv},
      {"0x80", "\x80"sv, "\u0080"sv},
      {"0xA0 and 0xFD..0xFF", "\xA0\xFD\xFE\xFF"sv, "\uFFFD\uFFFD\uFFFD\uFFFD"sv},
      {"half-width katakana A1..DF", "\xA1\xDF"sv, "\uFF61\uFF9F"sv},
      {"first pointer", "\x81\x40"sv, "\u3000"sv},
      {"trail 7E and 80 (offset switch)", "\x81\x7E\x81\x80"sv, "\u00D7\u00F7"sv},
      {"trail FC", "\x81\xFC"sv, "\u25EF"sv},
      {"hiragana, kanji", "\x82\xA0\x88\x9F"sv, "\u3042\u4E9C"sv},
      {"lead 9F and E0 (lead offset switch)", "\x9F\xFC\xE0\x40"sv, "\u6ECC\u6F3E"sv},
      {"last JIS X 0208 kanji", "\xEA\xA4"sv, "\u7199"sv},
      {"NEC-selected and IBM extensions", "\xED\x40\xFA\x40\xFC\x4B"sv, "\u7E8A\u2170\u9ED1"sv},
      {"user-defined area, first and last", "\xF0\x40\xF9\xFC"sv, "\uE000\uE757"sv},
      {"trail 7F is ASCII: put back", "\x81\x7F"sv, "\uFFFD\x7F"sv},
      {"unmapped pointer, ASCII trail put back", "\x85\x40"sv, "\uFFFD@"sv},
      {"unmapped pointer, trail consumed", "\x85\x9F" "A"sv, "\uFFFDA"sv},
      {"trail out of range consumed", "\x81\xFD" "A"sv, "\uFFFDA"sv},
      {"lead as trail consumed", "\x85\x85\x40"sv, "\uFFFD@"sv},
      {"pointer past the IBM extensions", "\xFC\xFC"sv, "\uFFFD"sv},
      {"lead at end", "A\x81"sv, "A\uFFFD"sv},
  };
  for (const auto& c : cases) check_decode(Encoding::ShiftJis, c);
}

// 8E starts a two-byte half-width katakana and 8F a three-byte JIS X 0212 sequence. A failed
// sequence follows the same put-back-or-consume rule for ASCII bytes.
TEST(TextCodecDecode, EucJp) {
  const DecodeCase cases[] = {
      {"ascii", "x;y"sv, "x;y"sv},
      {"first pointer and hiragana", "\xA1\xA1\xA4\xA2"sv, "\u3000\u3042"sv},
      {"last JIS X 0208 kanji", "\xF4\xA6"sv, "\u7199"sv},
      {"NEC-selected rows", "\xF9\xA1\xFC\xF1"sv, "\u7E8A\u2170"sv},
      {"unmapped last pointer", "\xFE\xFE"sv, "\uFFFD"sv},
      {"half-width katakana", "\x8E\xA1\x8E\xDF"sv, "\uFF61\uFF9F"sv},
      {"8E with trail past DF consumed", "\x8E\xE0" "A"sv, "\uFFFDA"sv},
      {"8E with ASCII put back", "\x8E" "A"sv, "\uFFFDA"sv},
      {"JIS X 0212", "\x8F\xA2\xAF\x8F\xB0\xA1"sv, "\u02D8\u4E02"sv},
      {"JIS X 0212 then JIS X 0208", "\x8F\xB0\xA1\xB0\xA1"sv, "\u4E02\u4E9C"sv},
      {"JIS X 0212 unmapped: one error", "\x8F\xA1\xA1" "A"sv, "\uFFFDA"sv},
      {"8F with ASCII put back", "\x8F" "A"sv, "\uFFFDA"sv},
      {"8F lead with ASCII put back", "\x8F\xA2" "A"sv, "\uFFFDA"sv},
      {"8F at end", "\x8F"sv, "\uFFFD"sv},
      {"8F lead at end", "\x8F\xA2"sv, "\uFFFD"sv},
      {"lead with ASCII put back", "\xA4" "A"sv, "\uFFFDA"sv},
      {"lead with 8E consumed", "\xA4\x8E\xA1"sv, "\uFFFD\uFFFD"sv},
      {"lead at end", "A\xA4"sv, "A\uFFFD"sv},
      {"bytes that start nothing", "\x80\x8D\x90\xA0\xFF"sv, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv},
  };
  for (const auto& c : cases) check_decode(Encoding::EucJp, c);
}

// A leading mark for UTF-8, UTF-16LE or UTF-16BE picks the decoder regardless of the encoding
// passed in, and is removed from the output.
TEST(TextCodecDecode, ByteOrderMarkOverridesTheEncoding) {
  struct Case {
    Encoding enc;
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {Encoding::ShiftJis, "\xEF\xBB\xBF\xE3\x81\x82"sv, "\u3042"sv},
      {Encoding::EucJp, "\xFF\xFE\x42\x30"sv, "\u3042"sv},
      {Encoding::Utf8, "\xFE\xFF\x30\x42"sv, "\u3042"sv},
      {Encoding::Utf16Le, "\xEF\xBB\xBF" "A"sv, "A"sv},
      {Encoding::Utf16Be, "\xFF\xFE" "A\0"sv, "A"sv},
      {Encoding::Utf16Le, "\xFE\xFF\0A"sv, "A"sv},
      {Encoding::Utf8, "\xEF\xBB\xBF\xEF\xBB\xBF"sv, "\uFEFF"sv},  // only the first mark goes
      {Encoding::Utf8, "\xEF\xBB"sv, "\uFFFD"sv},                  // a cut mark is no mark
  };
  for (const auto& c : cases) {
    std::string out;
    decode_with_bom(c.enc, c.in, &out);
    EXPECT_EQ(out, c.want) << "in " << hex(c.in) << ", got " << hex(out);
  }
}

// Runs longer than the output buffer, and many characters between them.
TEST(TextCodecDecode, LongInputAcrossBufferChunks) {
  const std::string ascii(10000, 'a');
  // The UTF-16LE input gets no final ASCII run, so its expected output is want without its last
  // 10000 bytes.
  std::string sjis = ascii, eucjp = ascii, utf16;
  std::string want = ascii;
  for (char c : ascii) utf16 += std::string{c, '\0'};
  for (int i = 0; i < 5000; i++) {
    sjis += "\x82\xA0" "b";
    eucjp += "\xA4\xA2" "b";
    utf16 += "\x42\x30" "b\0"s;
    want += "\u3042b";
  }
  sjis += ascii;
  eucjp += ascii;
  want += ascii;

  // Starting from "kept" checks that appending still holds across many internal chunks.
  std::string out = "kept";
  decode_with_bom(Encoding::ShiftJis, sjis, &out);
  EXPECT_EQ(out, "kept" + want);
  out.clear();
  decode_with_bom(Encoding::EucJp, eucjp, &out);
  EXPECT_EQ(out, want);
  out.clear();
  decode_with_bom(Encoding::Utf16Le, utf16, &out);
  EXPECT_EQ(out, want.substr(0, out.size()));
  EXPECT_EQ(out.size(), want.size() - ascii.size());
  out.clear();
  // A cut three-byte lead at the very end of a long input still yields exactly one U+FFFD.
  decode_utf8(want + "\xE3", &out);
  EXPECT_EQ(out, want + "\uFFFD");

  std::string back;
  // Encoding the decoded text must give back the exact legacy bytes that were decoded.
  encode_legacy(Encoding::ShiftJis, want, &back);
  EXPECT_EQ(back, sjis);
  back.clear();
  encode_legacy(Encoding::EucJp, want, &back);
  EXPECT_EQ(back, eucjp);
}

// The second argument lets an unfinished sequence at the very end pass. A prefix whose first bytes
// already rule out any valid sequence, such as an overlong, surrogate or above-U+10FFFF start,
// fails either way.
TEST(TextCodecUtf8, Validity) {
  struct Case {
    std::string_view in;
    bool valid;
    bool valid_with_cut_tail;
  };
  const Case cases[] = {
      {""sv, true, true},
      {"abc\0"sv, true, true},
      {"\xE3\x81\x82\xF0\x9F\x98\x80"sv, true, true},
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF"sv, true, true},
      {"\xC3"sv, false, true},
      {"a\xE3\x81"sv, false, true},
      {"\xE3\x81\x82\xF0\x9F\x98"sv, false, true},
      {"\xE3\x81" "a"sv, false, false},   // cut, but not at the end
      {"\xF0\x80"sv, false, false},       // overlong even though cut
      {"\xED\xA0"sv, false, false},       // surrogate even though cut
      {"\xF4\x90"sv, false, false},       // above U+10FFFF even though cut
      {"\xC0\xAF"sv, false, false},
      {"\xC1"sv, false, false},
      {"\xF5"sv, false, false},
      {"\x80"sv, false, false},
      {"\xED\xA0\x80"sv, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in, false), c.valid) << hex(c.in);
    EXPECT_EQ(is_valid_utf8(c.in, true), c.valid_with_cut_tail) << hex(c.in);
  }
}

// Only complete U+FFFD sequences are counted: U+FFFC and a trailing EF BF are not. Decoding F0 80
// 80 a E0 A0 gives three replacements plus one, so the count is 4.
TEST(TextCodecUtf8, CountReplacementChars) {
  EXPECT_EQ(count_replacement_chars(""), 0u);
  EXPECT_EQ(count_replacement_chars("abc\xEF\xBF\xBC"), 0u);
  EXPECT_EQ(count_replacement_chars("\uFFFDa\uFFFD\uFFFD\xEF\xBF"), 3u);
  std::string decoded;
  decode_utf8("\xF0\x80\x80" "a\xE0\xA0", &decoded);
  EXPECT_EQ(count_replacement_chars(decoded), 4u);
}

struct EncodeCase {
  const char* name;
  std::string_view in;  // UTF-8
  std::string_view want;
};

// As in check_decode, the prefix checks appending and is cut off in the failure message.
void check_encode(Encoding enc, const EncodeCase& c) {
  std::string out = "pre|";
  encode_legacy(enc, c.in, &out);
  EXPECT_EQ(out, "pre|"s + std::string(c.want)) << c.name << ": got " << hex(out.substr(4));
}

// An unmapped code point is written as a decimal reference, so U+00E9 becomes "&#233;". Each
// ill-formed UTF-8 part becomes "&#65533;", as does U+FFFD itself.
TEST(TextCodecEncode, ShiftJis) {
  const EncodeCase cases[] = {
      {"ascii", "a,b\r\n\0"sv, "a,b\r\n\0"sv},
      {"U+0080", "\u0080"sv, "\x80"sv},
      {"yen sign and overline", "\u00A5\u203E"sv, "\x5C\x7E"sv},
      {"half-width katakana", "\uFF61\uFF9F"sv, "\xA1\xDF"sv},
      {"minus sign as full-width hyphen-minus", "\u2212\uFF0D"sv, "\x81\x7C\x81\x7C"sv},
      {"lead and trail offsets", "\u3000\u00D7\u00F7\u3042\u6ECC\u6F3E"sv, "\x81\x40\x81\x7E\x81\x80\x82\xA0\x9F\xFC\xE0\x40"sv},
      {"NEC-selected pointers skipped for IBM ones", "\u7E8A\u2170"sv, "\xFA\x5C\xFA\x40"sv},
      {"NEC row 13 kept", "\uFFE2\u2160"sv, "\x81\xCA\x87\x54"sv},
      {"unmapped: e acute, emoji, private use", "\u00E9\U0001F600\uE000"sv, "&#233;&#128512;&#57344;"sv},
      {"JIS X 0212 only", "\u4E02"sv, "&#19970;"sv},
      {"ill-formed input", "A\xC0\xAF" "B\xE3\x81"sv, "A&#65533;&#65533;B&#65533;"sv},
      {"replacement character itself", "\uFFFD"sv, "&#65533;"sv},
  };
  for (const auto& c : cases) check_encode(Encoding::ShiftJis, c);
}

// The EUC-JP encoder, unlike Shift_JIS, leaves U+0080 unmapped, and it encodes nothing from JIS X
// 0212.
TEST(TextCodecEncode, EucJp) {
  const EncodeCase cases[] = {
      {"ascii", "x;y"sv, "x;y"sv},
      {"U+0080 unmapped", "\u0080"sv, "&#128;"sv},
      {"yen sign and overline", "\u00A5\u203E"sv, "\x5C\x7E"sv},
      {"half-width katakana", "\uFF61\uFF9F"sv, "\x8E\xA1\x8E\xDF"sv},
      {"minus sign as full-width hyphen-minus", "\u2212"sv, "\xA1\xDD"sv},
      {"JIS X 0208", "\u3000\u3042\u7199"sv, "\xA1\xA1\xA4\xA2\xF4\xA6"sv},
      {"NEC-selected rows: first pointer", "\u7E8A\u2170"sv, "\xF9\xA1\xFC\xF1"sv},
      {"no JIS X 0212 in the encoder", "\u00E9\u4E02"sv, "&#233;&#19970;"sv},
      {"emoji", "\U0001F600"sv, "&#128512;"sv},
      {"ill-formed input", "\xFF" "a"sv, "&#65533;a"sv},
  };
  for (const auto& c : cases) check_encode(Encoding::EucJp, c);
}

// Every code point the encoder maps to bytes decodes back to itself, except the
// three the Standard maps one way only.
void check_round_trip(Encoding enc, size_t want_mapped) {
  size_t mapped = 0;
  std::string bytes, back;
  // Surrogate code points have no valid UTF-8 form, so they are not tried.
  for (uint32_t cp = 0; cp <= 0x10FFFF; cp++) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string text = utf8_of(cp);
    bytes.clear();
    encode_legacy(enc, text, &bytes);
    // An output equal to the code point's own decimal reference marks it as unmapped; U+00E9 gives
    // "&#233;" and is skipped.
    if (bytes == "&#" + std::to_string(cp) + ";") continue;
    mapped++;
    back.clear();
    decode_with_bom(enc, bytes, &back);
    // Yen, overline and minus encode to bytes that decode to U+005C, U+007E and U+FF0D, so those
    // three are compared with their decoded values instead.
    uint32_t want = cp == 0xA5 ? 0x5C : cp == 0x203E ? 0x7E : cp == 0x2212 ? 0xFF0D : cp;
    ASSERT_EQ(back, utf8_of(want)) << "U+" << std::hex << cp << " -> " << hex(bytes);
  }
  // ASCII, half-width katakana, yen, overline, minus and index jis0208's 7326 code points.
  EXPECT_EQ(mapped, want_mapped);
}

// The extra 1 is U+0080, which Shift_JIS maps to a byte of its own.
TEST(TextCodecEncode, RoundTripShiftJis) { check_round_trip(Encoding::ShiftJis, 128 + 1 + 63 + 3 + 7326); }

// No U+0080 here, since the EUC-JP encoder leaves it unmapped.
TEST(TextCodecEncode, RoundTripEucJp) { check_round_trip(Encoding::EucJp, 128 + 63 + 3 + 7326); }

}  // namespace
}  // namespace quor

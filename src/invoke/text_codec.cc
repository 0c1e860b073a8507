// Decoders and encoders of the WHATWG Encoding Standard, written from its
// algorithms. Written here rather than taken from iconv or ICU because their
// Shift_JIS/EUC-JP tables and their count of U+FFFD for a broken sequence
// differ from the Standard's, and imports must read files the way browsers do.
//
// Every routine runs over a whole buffer: runs of ASCII bytes are copied in
// one step, output goes through a stack buffer into the caller's string.
#include "text_codec.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "codec_tables.h"

namespace quor {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr size_t kSinkBytes = 4096;  // output is appended to the string in chunks this big
constexpr size_t kLongRun = 64;       // runs at least this long skip the stack buffer

// Shift_JIS pointers the decoder maps to the Private Use Area (user-defined area).
constexpr uint32_t kSjisUserFirst = 8836;
constexpr uint32_t kSjisUserLast = 10715;
constexpr uint32_t kHalfwidthKatakana = 0xFF61;  // first code point of U+FF61..U+FF9F

// ---------------------------------------------------------------------------
// Output

// Collects output bytes and appends them to *out a chunk at a time.
struct Sink {
  explicit Sink(std::string* o) : out(o), len(0) {}  // buf is left uninitialised
  std::string* out;
  size_t len;
  char buf[kSinkBytes];
};

void sink_flush(Sink* s) {
  if (s->len == 0) return;
  s->out->append(s->buf, s->len);
  s->len = 0;
}

// Makes room for n more bytes (n <= kSinkBytes).
inline void sink_room(Sink* s, size_t n) {
  if (s->len + n > kSinkBytes) sink_flush(s);
}

inline void sink_byte(Sink* s, uint8_t b) {
  sink_room(s, 1);
  s->buf[s->len++] = static_cast<char>(b);
}

inline void sink_pair(Sink* s, uint32_t lead, uint32_t trail) {
  sink_room(s, 2);
  s->buf[s->len++] = static_cast<char>(lead);
  s->buf[s->len++] = static_cast<char>(trail);
}

void sink_bytes(Sink* s, const uint8_t* p, size_t n) {
  if (n >= kLongRun) {
    sink_flush(s);
    s->out->append(reinterpret_cast<const char*>(p), n);
    return;
  }
  sink_room(s, n);
  memcpy(s->buf + s->len, p, n);
  s->len += n;
}

// Appends code point cp (a scalar value) as UTF-8.
inline void sink_utf8(Sink* s, uint32_t cp) {
  sink_room(s, 4);
  char* d = s->buf + s->len;
  if (cp < 0x80) {
    d[0] = static_cast<char>(cp);
    s->len += 1;
  } else if (cp < 0x800) {
    d[0] = static_cast<char>(0xC0 | (cp >> 6));
    d[1] = static_cast<char>(0x80 | (cp & 0x3F));
    s->len += 2;
  } else if (cp < 0x10000) {
    d[0] = static_cast<char>(0xE0 | (cp >> 12));
    d[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    d[2] = static_cast<char>(0x80 | (cp & 0x3F));
    s->len += 3;
  } else {
    d[0] = static_cast<char>(0xF0 | (cp >> 18));
    d[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    d[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    d[3] = static_cast<char>(0x80 | (cp & 0x3F));
    s->len += 4;
  }
}

// The encoders' "html" error mode: "&#" decimal code point ";".
void sink_char_ref(Sink* s, uint32_t cp) {
  char digits[10];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp != 0);
  sink_room(s, n + 3);
  s->buf[s->len++] = '&';
  s->buf[s->len++] = '#';
  while (n > 0) s->buf[s->len++] = digits[--n];
  s->buf[s->len++] = ';';
}

// ---------------------------------------------------------------------------
// Input helpers

inline bool in_range(uint32_t b, uint32_t lo, uint32_t hi) { return b >= lo && b <= hi; }

// Length of the run of bytes below 0x80 at the start of p[0..n).
inline size_t ascii_run(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) i++;
  return i;
}

enum class Utf8Read { Ok, Bad, Cut };

// Reads one sequence of p[0..n) (n >= 1) as the Standard's UTF-8 decoder does.
// Ok: a code point in *cp, *used bytes. Bad: *used is the length of the
// maximal ill-formed subpart (the lead and the continuation bytes still
// acceptable after it), which becomes one U+FFFD. Cut: the same, but the
// subpart was cut short by the end of input rather than by a wrong byte.
inline Utf8Read utf8_read(const uint8_t* p, size_t n, uint32_t* cp, size_t* used) {
  uint32_t b = p[0];
  if (b < 0x80) {
    *cp = b;
    *used = 1;
    return Utf8Read::Ok;
  }
  size_t need;
  uint32_t lower = 0x80, upper = 0xBF, c;
  if (in_range(b, 0xC2, 0xDF)) {
    need = 1;
    c = b & 0x1F;
  } else if (in_range(b, 0xE0, 0xEF)) {
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;
    need = 2;
    c = b & 0x0F;
  } else if (in_range(b, 0xF0, 0xF4)) {
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;
    need = 3;
    c = b & 0x07;
  } else {
    *used = 1;
    return Utf8Read::Bad;
  }
  for (size_t k = 1; k <= need; k++) {
    if (k == n) {
      *used = k;
      return Utf8Read::Cut;
    }
    uint32_t t = p[k];
    if (!in_range(t, lower, upper)) {
      *used = k;
      return Utf8Read::Bad;
    }
    lower = 0x80;
    upper = 0xBF;
    c = (c << 6) | (t & 0x3F);
  }
  *cp = c;
  *used = need + 1;
  return Utf8Read::Ok;
}

// Length of the longest well-formed prefix of p[0..n) made of whole sequences.
size_t utf8_valid_prefix(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      i += ascii_run(p + i, n - i);
      continue;
    }
    uint32_t cp;
    size_t used;
    if (utf8_read(p + i, n - i, &cp, &used) != Utf8Read::Ok) break;
    i += used;
  }
  return i;
}

// ---------------------------------------------------------------------------
// Decoders

void decode_utf8_into(const uint8_t* p, size_t n, Sink* s) {
  size_t i = 0;
  while (i < n) {
    size_t good = utf8_valid_prefix(p + i, n - i);
    sink_bytes(s, p + i, good);
    i += good;
    if (i == n) break;
    uint32_t cp;
    size_t used;
    utf8_read(p + i, n - i, &cp, &used);
    sink_utf8(s, kReplacement);
    i += used;
  }
}

// The Standard's shared UTF-16 decoder. A lead surrogate followed by anything
// but a trail surrogate is an error, and the unit after it is read again.
// At the end, a pending odd byte and/or lead surrogate make one error.
void decode_utf16_into(const uint8_t* p, size_t n, bool big_endian, Sink* s) {
  uint32_t lead_surrogate = 0;  // 0 = none
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    uint32_t unit = big_endian ? (uint32_t{p[i]} << 8) | p[i + 1] : (uint32_t{p[i + 1]} << 8) | p[i];
    if (lead_surrogate != 0) {
      uint32_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (in_range(unit, 0xDC00, 0xDFFF)) {
        sink_utf8(s, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      sink_utf8(s, kReplacement);
    }
    if (in_range(unit, 0xD800, 0xDBFF)) {
      lead_surrogate = unit;
    } else if (in_range(unit, 0xDC00, 0xDFFF)) {
      sink_utf8(s, kReplacement);
    } else {
      sink_utf8(s, unit);
    }
  }
  if (lead_surrogate != 0 || i < n) sink_utf8(s, kReplacement);
}

// The code point of a Shift_JIS lead/trail pair, or 0 when it has none.
inline uint32_t shift_jis_pair(uint32_t lead, uint32_t byte) {
  uint32_t offset = byte < 0x7F ? 0x40 : 0x41;
  uint32_t lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
  if (!in_range(byte, 0x40, 0x7E) && !in_range(byte, 0x80, 0xFC)) return 0;
  uint32_t pointer = (lead - lead_offset) * 188 + byte - offset;
  if (in_range(pointer, kSjisUserFirst, kSjisUserLast)) return 0xE000 - kSjisUserFirst + pointer;
  return pointer < kJis0208Size ? kJis0208[pointer] : 0;
}

// After a lead byte whose pair failed: the error, and the byte after the lead
// is consumed unless it is ASCII (the Standard puts an ASCII byte back).
inline void pair_error(const uint8_t* p, size_t* i, Sink* s) {
  sink_utf8(s, kReplacement);
  if (p[*i] >= 0x80) (*i)++;
}

void decode_shift_jis_into(const uint8_t* p, size_t n, Sink* s) {
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      size_t run = ascii_run(p + i, n - i);
      sink_bytes(s, p + i, run);
      i += run;
      continue;
    }
    uint32_t b = p[i++];
    if (b == 0x80) {
      sink_utf8(s, 0x80);
    } else if (in_range(b, 0xA1, 0xDF)) {
      sink_utf8(s, kHalfwidthKatakana - 0xA1 + b);
    } else if (in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC)) {
      if (i == n) {
        sink_utf8(s, kReplacement);
        break;
      }
      uint32_t cp = shift_jis_pair(b, p[i]);
      if (cp != 0) {
        sink_utf8(s, cp);
        i++;
      } else {
        pair_error(p, &i, s);
      }
    } else {
      sink_utf8(s, kReplacement);
    }
  }
}

// The code point of an EUC-JP pair of bytes in 0xA1..0xFE, or 0 when it has none.
inline uint32_t euc_jp_pair(const uint16_t* index, uint32_t lead, uint32_t byte) {
  return index[(lead - 0xA1) * 94 + byte - 0xA1];
}

void decode_euc_jp_into(const uint8_t* p, size_t n, Sink* s) {
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      size_t run = ascii_run(p + i, n - i);
      sink_bytes(s, p + i, run);
      i += run;
      continue;
    }
    uint32_t b = p[i++];
    if (b != 0x8E && b != 0x8F && !in_range(b, 0xA1, 0xFE)) {
      sink_utf8(s, kReplacement);
      continue;
    }
    if (i == n) {
      sink_utf8(s, kReplacement);
      break;
    }
    uint32_t t = p[i];
    const uint16_t* index = kJis0208;
    if (b == 0x8E) {  // half-width katakana
      if (in_range(t, 0xA1, 0xDF)) {
        sink_utf8(s, kHalfwidthKatakana - 0xA1 + t);
        i++;
      } else {
        pair_error(p, &i, s);
      }
      continue;
    }
    if (b == 0x8F) {  // JIS X 0212: the next byte is the lead
      if (!in_range(t, 0xA1, 0xFE)) {
        pair_error(p, &i, s);
        continue;
      }
      b = t;
      i++;
      if (i == n) {
        sink_utf8(s, kReplacement);
        break;
      }
      t = p[i];
      index = kJis0212;
    }
    uint32_t cp = in_range(t, 0xA1, 0xFE) ? euc_jp_pair(index, b, t) : 0;
    if (cp != 0) {
      sink_utf8(s, cp);
      i++;
    } else {
      pair_error(p, &i, s);
    }
  }
}

// ---------------------------------------------------------------------------
// Encoders

void encode_shift_jis_char(uint32_t cp, Sink* s) {
  if (cp <= 0x80) {  // ASCII and U+0080
    sink_byte(s, static_cast<uint8_t>(cp));
    return;
  }
  if (cp == 0xA5) return sink_byte(s, 0x5C);
  if (cp == 0x203E) return sink_byte(s, 0x7E);
  if (in_range(cp, kHalfwidthKatakana, 0xFF9F)) return sink_byte(s, static_cast<uint8_t>(cp - kHalfwidthKatakana + 0xA1));
  if (cp == 0x2212) cp = 0xFF0D;
  int pointer = jis0208_reverse(kShiftJisPointer, cp);
  if (pointer < 0) return sink_char_ref(s, cp);
  uint32_t lead = static_cast<uint32_t>(pointer) / 188;
  uint32_t lead_offset = lead < 0x1F ? 0x81 : 0xC1;
  uint32_t trail = static_cast<uint32_t>(pointer) % 188;
  uint32_t offset = trail < 0x3F ? 0x40 : 0x41;
  sink_pair(s, lead + lead_offset, trail + offset);
}

void encode_euc_jp_char(uint32_t cp, Sink* s) {
  if (cp < 0x80) return sink_byte(s, static_cast<uint8_t>(cp));
  if (cp == 0xA5) return sink_byte(s, 0x5C);
  if (cp == 0x203E) return sink_byte(s, 0x7E);
  if (in_range(cp, kHalfwidthKatakana, 0xFF9F)) return sink_pair(s, 0x8E, cp - kHalfwidthKatakana + 0xA1);
  if (cp == 0x2212) cp = 0xFF0D;
  int pointer = jis0208_reverse(kEucJpPointer, cp);
  if (pointer < 0) return sink_char_ref(s, cp);
  sink_pair(s, static_cast<uint32_t>(pointer) / 94 + 0xA1, static_cast<uint32_t>(pointer) % 94 + 0xA1);
}

const uint8_t* bytes_of(std::string_view v) { return reinterpret_cast<const uint8_t*>(v.data()); }

}  // namespace

void decode_with_bom(Encoding enc, std::string_view bytes, std::string* out) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    enc = Encoding::Utf8;
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFE\xFF")) {
    enc = Encoding::Utf16Be;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFF\xFE")) {
    enc = Encoding::Utf16Le;
    bytes.remove_prefix(2);
  }
  Sink s(out);
  const uint8_t* p = bytes_of(bytes);
  size_t n = bytes.size();
  switch (enc) {
    case Encoding::Utf8: decode_utf8_into(p, n, &s); break;
    case Encoding::Utf16Le: decode_utf16_into(p, n, false, &s); break;
    case Encoding::Utf16Be: decode_utf16_into(p, n, true, &s); break;
    case Encoding::ShiftJis: decode_shift_jis_into(p, n, &s); break;
    case Encoding::EucJp: decode_euc_jp_into(p, n, &s); break;
  }
  sink_flush(&s);
}

void decode_utf8(std::string_view bytes, std::string* out) {
  Sink s(out);
  decode_utf8_into(bytes_of(bytes), bytes.size(), &s);
  sink_flush(&s);
}

bool is_valid_utf8(std::string_view bytes, bool allow_cut_tail) {
  const uint8_t* p = bytes_of(bytes);
  size_t n = bytes.size();
  size_t good = utf8_valid_prefix(p, n);
  if (good == n) return true;
  if (!allow_cut_tail) return false;
  uint32_t cp;
  size_t used;
  return utf8_read(p + good, n - good, &cp, &used) == Utf8Read::Cut;
}

size_t count_replacement_chars(std::string_view utf8) {
  static constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
  size_t count = 0;
  for (size_t at = utf8.find(kReplacementUtf8); at != std::string_view::npos;
       at = utf8.find(kReplacementUtf8, at + kReplacementUtf8.size())) {
    count++;
  }
  return count;
}

void encode_legacy(Encoding enc, std::string_view utf8, std::string* out) {
  assert(enc == Encoding::ShiftJis || enc == Encoding::EucJp);
  bool shift_jis = enc == Encoding::ShiftJis;
  const uint8_t* p = bytes_of(utf8);
  size_t n = utf8.size();
  Sink s(out);
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      size_t run = ascii_run(p + i, n - i);
      sink_bytes(&s, p + i, run);
      i += run;
      continue;
    }
    uint32_t cp;
    size_t used;
    if (utf8_read(p + i, n - i, &cp, &used) != Utf8Read::Ok) cp = kReplacement;
    i += used;
    if (shift_jis) {
      encode_shift_jis_char(cp, &s);
    } else {
      encode_euc_jp_char(cp, &s);
    }
  }
  sink_flush(&s);
}

}  // namespace quor

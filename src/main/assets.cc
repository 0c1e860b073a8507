// Reading the embedded asset table and answering the web view's requests from it.

#include "assets.h"

#include <brotli/decode.h>

namespace quor {

namespace {

// The key every unknown path falls back to, and the key of the empty path.
constexpr std::string_view START_PAGE_KEY = "/index.html";
constexpr std::string_view DEFAULT_CONTENT_TYPE = "text/html";
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The value 0 to 15 of one hex digit in either case, or -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes the byte XX; a "%" without two hex digits stays as it is.
std::string percent_decode_bytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    int hi = -1, lo = -1;
    // Needs two more characters after the "%": in "a%2", i + 2 equals the size, so the "%" is
    // copied as it is.
    if (s[i] == '%' && i + 2 < s.size()) {
      hi = hex_value(s[i + 1]);
      lo = hex_value(s[i + 2]);
    }
    if (hi >= 0 && lo >= 0) {
      // The two digits make one byte, e.g. "%2F" gives 2 * 16 + 15 = 47, the byte "/"; a decoded
      // "/" then counts as a path separator in the key.
      out.push_back(static_cast<char>(hi * 16 + lo));
      // Skips the two hex digits; the loop's own increment skips the "%".
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Valid UTF-8 of the bytes, each maximal invalid subsequence replaced by U+FFFD
// (the decoding rule of the WHATWG Encoding Standard). Written here because the
// table's library links nothing but the Brotli decoder.
std::string utf8_make_valid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      i++;
      continue;
    }
    size_t need = 0;
    // These bounds apply to the first continuation byte only: E0 needs A0 to BF (no overlong
    // forms), ED at most 9F (no surrogates), F0 at least 90 and F4 at most 8F (nothing above
    // U+10FFFF).
    unsigned char lower = 0x80, upper = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lower = 0xA0;
      if (c == 0xED) upper = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lower = 0x90;
      if (c == 0xF4) upper = 0x8F;
    } else {
      out += REPLACEMENT_CHARACTER;
      i++;
      continue;
    }
    size_t j = i + 1;
    size_t seen = 0;
    while (seen < need && j < s.size()) {
      unsigned char d = static_cast<unsigned char>(s[j]);
      if (d < lower || d > upper) break;
      // Later continuation bytes take the full range 80 to BF.
      lower = 0x80;
      upper = 0xBF;
      j++;
      seen++;
    }
    if (seen == need) {
      out.append(s.substr(i, j - i));
    } else {
      // i moves to j, the byte that failed, so it is read again as a new start: E2 82 41 becomes
      // one U+FFFD and then "A"; a sequence cut by the end of input, such as a final E2 82, is
      // also one U+FFFD.
      out += REPLACEMENT_CHARACTER;  // the byte that broke the sequence is read again
    }
    i = j;
  }
  return out;
}

// The size test comes first, so an offset past the end of body is a plain mismatch rather than an
// out-of-range substr.
bool starts_with_bytes(std::string_view body, std::string_view sig, size_t at = 0) {
  return body.size() >= at + sig.size() && body.substr(at, sig.size()) == sig;
}

using namespace std::string_view_literals;

// File signatures, tried in order; the first that matches names the type.
struct Signature {
  std::string_view bytes;
  size_t offset;
  std::string_view content_type;
};

// The sv literals keep the embedded zero bytes, which a plain char pointer would end at; "\x00"
// "asm" is split so that "a" is not read as a further hex digit of the escape.
const Signature SIGNATURES[] = {
    {"\x89PNG\r\n\x1A\n"sv, 0, "image/png"},
    {"GIF87a"sv, 0, "image/gif"},
    {"GIF89a"sv, 0, "image/gif"},
    {"\xFF\xD8\xFF"sv, 0, "image/jpeg"},
    {"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"},
    {"\x00\x01\x00\x00\x00"sv, 0, "application/font-sfnt"},  // TrueType
    {"OTTO"sv, 0, "application/font-sfnt"},                   // OpenType (CFF)
    {"wOFF"sv, 0, "font/woff"},
    {"wOF2"sv, 0, "font/woff2"},
    {"%PDF-"sv, 0, "application/pdf"},
    {"PK\x03\x04"sv, 0, "application/zip"},
    {"\x1F\x8B\x08"sv, 0, "application/gzip"},
    {"\x00" "asm"sv, 0, "application/wasm"},
};

struct ExtensionType {
  std::string_view extension;
  std::string_view content_type;
};

const ExtensionType EXTENSION_TYPES[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
};

// Folds only text's ASCII capitals; lower must already be lower case, as every EXTENSION_TYPES
// entry is.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// The buffer is sized to raw_size and the decoder may write no more; a stream that decodes to
// fewer bytes also fails by the size test, and out is emptied on any failure.
bool asset_decompress(const AssetEntry& entry, std::string* out, std::string* err) {
  out->resize(entry.raw_size);
  size_t size = entry.raw_size;
  BrotliDecoderResult r = BrotliDecoderDecompress(entry.stored_size, entry.data, &size,
                                                  reinterpret_cast<uint8_t*>(out->data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || size != entry.raw_size) {
    out->clear();
    *err = std::string("damaged asset stream: ") + entry.key;
    return false;
  }
  return true;
}

// A damaged stream is reported the same way as an absent key; its error text is dropped.
std::optional<std::string> asset_get(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = table.find(key);
  if (!entry) return std::nullopt;
  std::string body, err;
  if (!asset_decompress(*entry, &body, &err)) return std::nullopt;
  return body;
}

std::optional<std::string> asset_get(std::string_view key) { return asset_get(asset_table(), key); }

// The views point into the table's static keys, so they stay valid for the whole run.
std::vector<std::string_view> asset_keys() {
  const AssetTable& table = asset_table();
  std::vector<std::string_view> keys;
  keys.reserve(table.count);
  for (size_t i = 0; i < table.count; i++) keys.push_back(table.entries[i].key);
  return keys;
}

// The query and fragment are cut before percent decoding, so an escaped "%3F" stays in the key as
// "?"; "/docs/?x=1" gives "/docs", and "/" or "" give "/index.html".
std::string asset_request_key(std::string_view path) {
  size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = utf8_make_valid(percent_decode_bytes(path));
  if (decoded.empty()) return std::string(START_PAGE_KEY);
  std::string_view rest = decoded;
  // Only one leading "/" is removed, so "//a" keeps its key "//a".
  if (rest.front() == '/') rest.remove_prefix(1);
  // The key is "/" and the path's parts joined by "/", which is the rest as it is.
  return "/" + std::string(rest);
}

// The body's signature wins over the path, so PNG bytes are image/png whatever the extension; WebP
// is tested on its own because it needs "RIFF" at 0 and "WEBP" at 8.
std::string asset_content_type(std::string_view body, std::string_view path) {
  for (const Signature& sig : SIGNATURES) {
    if (starts_with_bytes(body, sig.bytes, sig.offset)) return std::string(sig.content_type);
  }
  if (starts_with_bytes(body, "RIFF") && starts_with_bytes(body, "WEBP", 8)) return "image/webp";
  size_t dot = path.rfind('.');
  // With no dot the whole path is compared, so "/about" matches nothing and gets "text/html"; a
  // dot in a directory, as in "/a.b/c", gives "b/c", which matches nothing either.
  std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const ExtensionType& t : EXTENSION_TYPES) {
    if (equals_ascii_lower(extension, t.extension)) return std::string(t.content_type);
  }
  return std::string(DEFAULT_CONTENT_TYPE);
}

AssetResponse serve_asset_request(const AssetTable& table, std::string_view path) {
  std::string key = asset_request_key(path);
  const AssetEntry* entry = table.find(key);
  if (!entry) entry = table.find(key + ".html");
  if (!entry) entry = table.find(key + "/index.html");
  // When even the start page is missing, no entry remains and the body stays empty.
  if (!entry) entry = table.find(START_PAGE_KEY);
  AssetResponse response;
  std::string err;
  if (entry) asset_decompress(*entry, &response.body, &err);
  // The type is judged from the requested key, not from the key of the entry found: "/about"
  // served from "/about.html" is typed by "/about"; a failed decompression leaves the body empty,
  // so only the key decides.
  response.content_type = asset_content_type(response.body, key);
  return response;
}

AssetResponse serve_asset_request(std::string_view path) { return serve_asset_request(asset_table(), path); }

}  // namespace quor

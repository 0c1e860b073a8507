// The embedded asset table: request paths to keys, the look-up order, content
// types, and the built-in table's content (every stream, the files the page needs).

#include "assets.h"
#include "quor_version.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quor {
namespace {

// ---- A small table of our own, to show the look-up order ----

struct FixtureFile {
  // The key is a string literal with static storage, so the pointer copied into each AssetEntry
  // stays valid; body is the plain text the entry must decompress to.
  const char* key;
  std::string body;
};

// Compresses at quality 5 with window bits 22. out is sized to the encoder's worst case plus 16
// spare bytes, size is updated in place to the bytes written, and out is cut to that length. A
// failed encode fails the running test, yet the buffer is still returned.
std::string brotli(const std::string& raw) {
  size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, raw.size(),
                                    reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Function-local statics live for the whole run, so the data pointers stored in the entries stay
// valid after fixture_table returns.
std::vector<std::string>& fixture_streams() {
  static std::vector<std::string> streams;
  return streams;
}

std::vector<AssetEntry>& fixture_entries() {
  static std::vector<AssetEntry> entries;
  return entries;
}

// A linear scan used as the table's find hook. It matches whole keys only and returns nullptr when
// the key is absent.
const AssetEntry* find_fixture(std::string_view key) {
  for (const AssetEntry& e : fixture_entries()) {
    if (key == e.key) return &e;
  }
  return nullptr;
}

const AssetTable& fixture_table() {
  static const FixtureFile files[] = {
      {"/index.html", "start page"},
      {"/about.html", "about page"},
      {"/docs/index.html", "docs index"},
      {"/both", "both, exact"},
      {"/both.html", "both, html"},
      {"/deep/both.html", "deep html"},
      {"/deep/both/index.html", "deep index"},
  };
  static AssetTable table = [] {
    // All streams are compressed before any entry takes a pointer into them. A short stream can
    // sit in the string's inline buffer, and a later vector reallocation would move it and leave a
    // stored data pointer dangling.
    fixture_streams().clear();
    for (const FixtureFile& f : files) fixture_streams().push_back(brotli(f.body));
    size_t i = 0;
    for (const FixtureFile& f : files) {
      const std::string& s = fixture_streams()[i++];
      fixture_entries().push_back(
          {f.key, reinterpret_cast<const unsigned char*>(s.data()), s.size(), f.body.size()});
    }
    // The last two fields are left at zero; no fixture test reads them.
    return AssetTable{fixture_entries().data(), fixture_entries().size(), find_fixture, 0, 0};
  }();
  return table;
}

// The cases trace these rules. Empty and "/" map to "/index.html", and a missing leading slash is
// added. Query and fragment are cut before one trailing slash is dropped, as "/editor/sql/?x=1#y"
// shows. Escapes are decoded, "%2F" included. A "%" without two hex digits stays. Invalid UTF-8
// becomes replacement bytes: one group for a cut-short sequence, one per byte for the overlong and
// surrogate forms.
TEST(AssetRequest, KeyOfRequestedPath) {
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/editor/sql", "/editor/sql"},
      {"/editor/sql/", "/editor/sql"},
      {"/editor/sql//", "/editor/sql/"},  // only one "/" is removed
      {"index.html", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/assets/a.js?v=1", "/assets/a.js"},
      {"/assets/a.js#part", "/assets/a.js"},
      {"/editor/sql/?x=1#y", "/editor/sql"},
      {"/%E3%82%B7%E3%83%BC%E3%83%88", "/\xE3\x82\xB7\xE3\x83\xBC\xE3\x83\x88"},
      {"/a%2Fb", "/a/b"},
      {"/a%20b", "/a b"},
      {"/100%", "/100%"},      // a "%" without two hex digits stays
      {"/%zz%4", "/%zz%4"},
      {"/%ff", "/\xEF\xBF\xBD"},                           // not UTF-8
      {"/%E3%82", "/\xEF\xBF\xBD"},                        // cut short at the end
      {"/%E3%82x", "/\xEF\xBF\xBDx"},                      // cut short by a plain byte
      {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong form
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"/%F0%9F%98%80", "/\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_request_key(c.path), c.key) << "path: " << c.path;
}

// A key is tried as itself, then with ".html", then with "/index.html". Any unmatched path,
// however deep, gets the start page rather than nothing.
TEST(AssetRequest, LookUpOrder) {
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/", "start page"},
      {"/index.html", "start page"},
      {"/about.html", "about page"},
      {"/about", "about page"},          // key + ".html"
      {"/about/", "about page"},
      {"/docs", "docs index"},           // key + "/index.html"
      {"/docs/", "docs index"},
      {"/both", "both, exact"},          // the key itself comes first
      {"/deep/both", "deep html"},       // ".html" before "/index.html"
      {"/deep/both/index.html", "deep index"},
      {"/missing", "start page"},        // everything else: the start page
      {"/missing/deeper.js", "start page"},
      {"/%61bout", "about page"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serve_asset_request(fixture_table(), c.path).body, c.body) << "path: " << c.path;
  }
}

// Leading bytes are checked before the name, so a PNG body called index.html is image/png. Only
// with no signature does the text after the last "." decide. A font signature gives
// application/font-sfnt while plain text named .ttf gives font/ttf. An empty body falls through to
// its extension.
TEST(AssetRequest, ContentTypeBySignatureThenExtension) {
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  const std::string ttf("\0\1\0\0\0\x10\0\x80", 8);
  const std::string text = "body text";
  struct Case {
    std::string body;
    const char* path;
    const char* type;
  } cases[] = {
      {png, "/favicon.png", "image/png"},
      {png, "/index.html", "image/png"},  // the signature wins over the name
      {ttf, "/assets/codicon-abc.ttf", "application/font-sfnt"},
      {std::string("OTTO\0\x09", 6), "/f.otf", "application/font-sfnt"},
      {"GIF89a..", "/x", "image/gif"},
      {"\xFF\xD8\xFF\xE0..", "/x", "image/jpeg"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "/x", "image/webp"},
      {"wOF2....", "/x", "font/woff2"},
      {"PK\x03\x04....", "/x", "application/zip"},
      {text, "/index.html", "text/html"},
      {text, "/assets/index-abc.js", "text/javascript"},
      {text, "/m.mjs", "text/javascript"},
      {text, "/assets/index-abc.css", "text/css"},
      {text, "/data.json", "application/json"},
      {text, "/pic.svg", "image/svg+xml"},
      {text, "/f.ttf", "font/ttf"},
      {text, "/editor/sql", "text/html"},       // no "." at all
      {text, "/", "text/html"},
      {text, "/a.d/file", "text/html"},         // the text after the last "." is "d/file"
      {text, "/archive.unknown", "text/html"},
      {"", "/empty.css", "text/css"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asset_content_type(c.body, c.path), c.type) << "path: " << c.path;
  }
}

// Two failures are checked: bytes that form no valid stream, and a valid stream of "short" (5
// bytes) whose entry claims 6. On failure out is emptied (it held "x"), and err names the entry's
// key.
TEST(AssetRequest, DamagedStreamGivesNothing) {
  static const unsigned char junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01};
  AssetEntry entry{"/broken.js", junk, sizeof junk, 100};
  std::string out = "x", err;
  EXPECT_FALSE(asset_decompress(entry, &out, &err));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(err.find("/broken.js"), std::string::npos);

  // A stream that decodes to fewer bytes than the table says is damaged too.
  std::string stream = brotli("short");
  AssetEntry wrong_size{"/short", reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), 6};
  EXPECT_FALSE(asset_decompress(wrong_size, &out, &err));
}

// ---- The table built into the program ----

class BuiltInAssets : public ::testing::Test {
 protected:
  // An empty string stands for a missing page, so the ASSERTs on emptiness below catch it.
  static std::string start_page() { return asset_get("/index.html").value_or(""); }

  // The asset named by `attribute="/assets/..."` in the start page.
  static std::string referenced(const std::string& attribute, const std::string& extension) {
    // Returns the first "/assets/index-" path whose middle part is exactly eight characters from
    // letters, digits, "_" and "-", followed by the given extension, or an empty string when none
    // is found.
    std::smatch m;
    std::string page = start_page();
    std::regex re(attribute + "=\"(/assets/index-[A-Za-z0-9_-]{8}\\." + extension + ")\"");
    return std::regex_search(page, m, re) ? m[1].str() : std::string();
  }

  // regex_match must cover the whole key, so each pattern behaves as if anchored at both ends.
  static std::vector<std::string> keys_matching(const std::string& pattern) {
    std::vector<std::string> out;
    std::regex re(pattern);
    for (std::string_view k : asset_keys()) {
      if (std::regex_match(k.begin(), k.end(), re)) out.emplace_back(k);
    }
    return out;
  }
};

// WBITS of a Brotli stream header (RFC 7932, section 9.1).
int brotli_window_bits(const AssetEntry& e) {
  // An empty stream gives -1. The first two bytes are read little-endian. A low bit of 0 gives 16.
  // Otherwise a nonzero n from bits 1–3 gives 17 + n (n = 5 gives 22). When n is zero, bits 4–6
  // give m, and the result is 8 + m, or 17 when m is zero too.
  if (e.stored_size == 0) return -1;
  unsigned bits = e.data[0] | (e.stored_size > 1 ? e.data[1] << 8 : 0);
  if ((bits & 1) == 0) return 16;
  unsigned n = (bits >> 1) & 7;
  if (n != 0) return 17 + static_cast<int>(n);
  unsigned m = (bits >> 4) & 7;
  return m != 0 ? 8 + static_cast<int>(m) : 17;
}

// Each entry must start with "/", be unique, be the very entry find returns, and decompress to
// raw_size bytes. The summed sizes must equal the table's totals, and asset_keys must hold one key
// per entry.
TEST_F(BuiltInAssets, EveryEntryDecompressesToItsSize) {
  const AssetTable& table = asset_table();
  ASSERT_GT(table.count, 0u);
  uint64_t raw = 0, stored = 0;
  std::set<std::string> seen;
  for (size_t i = 0; i < table.count; i++) {
    const AssetEntry& e = table.entries[i];
    SCOPED_TRACE(e.key);
    EXPECT_EQ(e.key[0], '/');
    EXPECT_TRUE(seen.insert(e.key).second);
    EXPECT_EQ(table.find(e.key), &e);  // the hash finds every key
    std::string body, err;
    ASSERT_TRUE(asset_decompress(e, &body, &err)) << err;
    EXPECT_EQ(body.size(), e.raw_size);
    raw += e.raw_size;
    stored += e.stored_size;
  }
  EXPECT_EQ(raw, table.raw_total);
  EXPECT_EQ(stored, table.stored_total);
  EXPECT_EQ(asset_keys().size(), table.count);
}

TEST_F(BuiltInAssets, StreamsAreBrotliWithWindowBits22) {
  const AssetTable& table = asset_table();
  // The main script is larger than the window, so its header must announce 22.
  std::string script = referenced("src", "js");
  ASSERT_FALSE(script.empty());
  const AssetEntry* main = table.find(script);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(brotli_window_bits(*main), 22);
  // For example, a 300000-byte script must be stored in under 100000 bytes.
  EXPECT_LT(main->stored_size * 3, main->raw_size);  // quality 11 on minified script
  for (size_t i = 0; i < table.count; i++) {
    EXPECT_LE(brotli_window_bits(table.entries[i]), 22) << table.entries[i].key;
  }
}

// Look-up is exact, unlike asset_request_key: no slash is added, so "index.html" and "" find
// nothing.
TEST_F(BuiltInAssets, UnknownKeyGivesNothing) {
  EXPECT_FALSE(asset_get("/no-such-file.js").has_value());
  EXPECT_FALSE(asset_get("index.html").has_value());  // keys begin with "/"
  EXPECT_FALSE(asset_get("").has_value());
}

TEST_F(BuiltInAssets, StartPageForEveryPageRoute) {
  std::string page = start_page();
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
  EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(page.find("<title>CSV Quor v" QUOR_VERSION_TEXT "</title>"), std::string::npos);
  // Empty, root, escaped, query, fragment, nested and unknown paths must each give the
  // byte-identical start page as text/html.
  for (const char* path : {"/", "", "/index.html", "/editor/sql", "/editor/sql/", "/%69ndex.html", "/?q=1#top",
                           "/editor/sql?x=y", "/no/such/route"}) {
    AssetResponse r = serve_asset_request(path);
    EXPECT_EQ(r.body, page) << "path: " << path;
    EXPECT_EQ(r.content_type, "text/html") << "path: " << path;
  }
}

TEST_F(BuiltInAssets, FilesOfTheStartPage) {
  std::string script = referenced("src", "js");
  std::string style = referenced("href", "css");
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  EXPECT_NE(start_page().find("href=\"/favicon.png\""), std::string::npos);

  struct Case {
    std::string path;
    const char* type;
  } cases[] = {
      {script, "text/javascript"},
      {script + "?v=2", "text/javascript"},
      {style, "text/css"},
      {"/favicon.png", "image/png"},
  };
  for (const Case& c : cases) {
    AssetResponse r = serve_asset_request(c.path);
    EXPECT_EQ(r.content_type, c.type) << c.path;
    // A body equal to the start page would mean the key was missed and the fallback answered.
    EXPECT_NE(r.body, start_page()) << c.path;
  }

  std::string icon = asset_get("/favicon.png").value_or("");
  // The reads below take 4 bytes at offset 20, so 24 bytes is the least needed. be32 casts each
  // char to uint8_t first, so bytes above 0x7F do not sign-extend.
  ASSERT_GE(icon.size(), 24u);
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(icon[at])) << 24) | (uint32_t(uint8_t(icon[at + 1])) << 16) |
           (uint32_t(uint8_t(icon[at + 2])) << 8) | uint32_t(uint8_t(icon[at + 3]));
  };
  EXPECT_EQ(be32(16), 128u);  // IHDR width
  EXPECT_EQ(be32(20), 128u);  // IHDR height
}

TEST_F(BuiltInAssets, EditorFontAndLanguageModules) {
  // The console with its editor is a script and a style sheet of their own,
  // which the main script loads by name.
  std::string script_key = referenced("src", "js");
  std::string script = asset_get(script_key).value_or("");
  std::vector<std::string> console_js = keys_matching("/assets/SqlConsole-[A-Za-z0-9_-]{8}\\.js");
  std::vector<std::string> console_css = keys_matching("/assets/SqlConsole-[A-Za-z0-9_-]{8}\\.css");
  ASSERT_EQ(console_js.size(), 1u);
  ASSERT_EQ(console_css.size(), 1u);
  std::string console_script = asset_get(console_js[0]).value_or("");
  EXPECT_EQ(serve_asset_request(console_css[0]).content_type, "text/css");
  // The main script names the sheet in double quotes without its leading "/", hence substr(1).
  EXPECT_NE(script.find("\"" + console_css[0].substr(1) + "\""), std::string::npos) << "the main script names it";

  std::vector<std::string> fonts = keys_matching("/assets/codicon-[A-Za-z0-9_-]{8}\\.ttf");
  ASSERT_EQ(fonts.size(), 1u);
  AssetResponse font = serve_asset_request(fonts[0]);
  EXPECT_EQ(font.content_type, "application/font-sfnt");
  // The bare file name after the last "/" is what the console's sheet must contain.
  std::string file = fonts[0].substr(fonts[0].rfind('/') + 1);
  std::string style = asset_get(console_css[0]).value_or("");
  EXPECT_NE(style.find(file), std::string::npos) << "the console's style sheet names the font";

  std::vector<std::string> sql = keys_matching("/assets/sql-[A-Za-z0-9_-]{8}\\.js");
  ASSERT_EQ(sql.size(), 1u);
  EXPECT_EQ(serve_asset_request(sql[0]).content_type, "text/javascript");

  // Every other script under /assets/ is one the main script or the console's
  // loads by the name the table holds it under: the console and the language
  // modules relative to it ("./sql-XXXXXXXX.js"), the editor's worker by its
  // absolute path, the chunks the main script preloads by the path under the
  // page's base ("assets/XXXX.js").
  std::vector<std::string> modules = keys_matching("/assets/[^/]+\\.js");
  // At least 80 scripts must sit directly under /assets/.
  EXPECT_GE(modules.size(), 80u);
  // Accepts five spellings: "./name" in double quotes or backticks, the full key in backticks or
  // double quotes, or the key without its "/" in double quotes.
  auto names = [](const std::string& text, const std::string& m) {
    std::string relative = "./" + m.substr(m.rfind('/') + 1);
    return text.find("\"" + relative + "\"") != std::string::npos ||
           text.find("`" + relative + "`") != std::string::npos || text.find("`" + m + "`") != std::string::npos ||
           text.find("\"" + m + "\"") != std::string::npos ||
           text.find("\"" + m.substr(1) + "\"") != std::string::npos;
  };
  for (const std::string& m : modules) {
    // The main script cannot be named by itself, so it is skipped.
    if (m == script_key) continue;
    EXPECT_TRUE(names(script, m) || names(console_script, m)) << m;
  }
  for (const char* service : {"cssMode", "htmlMode", "jsonMode", "tsMode"}) {
    EXPECT_EQ(keys_matching(std::string("/assets/") + service + "-[A-Za-z0-9_-]{8}\\.js").size(), 1u) << service;
  }
}

TEST_F(BuiltInAssets, EveryCallDecompressesTheSameBytes) {
  // The console's script, the largest asset.
  std::vector<std::string> console_js = keys_matching("/assets/SqlConsole-[A-Za-z0-9_-]{8}\\.js");
  ASSERT_EQ(console_js.size(), 1u);
  const std::string& script = console_js[0];
  AssetResponse first = serve_asset_request(script);
  AssetResponse second = serve_asset_request(script);
  // Over 1000000 bytes, so the test covers a body far larger than any fixture, and asset_get must
  // agree with both calls.
  ASSERT_GT(first.body.size(), 1000000u);
  EXPECT_EQ(first.body, second.body);
  EXPECT_EQ(asset_get(script).value_or(""), first.body);
}

}  // namespace
}  // namespace quor

// Fuzz target: the bytes as the path of a request to the application's own
// origin, through the asset look-up and content-type rules (over a table of
// our own files made by the program's table generator and perfect hash), and
// through the page rules of the shell.
//
// The key is checked against the request rule written out here (with the
// engine's UTF-8 decoder in place of the table's own), the answer against a
// linear search of the table in the fall-back order, and the content type
// against the signature and extension rules.
#include <string>

#include "assets.h"
#include "fuzz_util.h"
#include "page_rules.h"
#include "text_codec.h"

namespace quor::fuzz {
namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string expected_key(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string bytes;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(path[i + 1]) * 16 + hex(path[i + 2])));
      i += 2;
    } else {
      bytes.push_back(path[i]);
    }
  }
  std::string decoded;
  decode_utf8(bytes, &decoded);
  if (decoded.empty()) return "/index.html";
  if (decoded[0] == '/') decoded.erase(0, 1);
  return "/" + decoded;
}

const AssetEntry* linear_find(const AssetTable& table, std::string_view key) {
  for (size_t i = 0; i < table.count; ++i) {
    if (key == table.entries[i].key) return &table.entries[i];
  }
  return nullptr;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace
}  // namespace quor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor;
  using namespace quor::fuzz;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const AssetTable& table = asset_table();

  const std::string key = asset_request_key(path);
  FUZZ_CHECK(key == expected_key(path), "key of the request");
  FUZZ_CHECK(utf8_ok(key) && key[0] == '/', "key is not a UTF-8 path");

  const AssetEntry* want = nullptr;
  for (const std::string& k : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    FUZZ_CHECK(table.find(k) == linear_find(table, k), "the hash and the table disagree on a key");
    if (!want) want = linear_find(table, k);
  }
  FUZZ_CHECK(want, "no start page");
  std::optional<std::string> file = asset_get(table, want->key);
  FUZZ_CHECK(file && file->size() == want->raw_size, "entry %s does not decompress", want->key);

  const AssetResponse r = serve_asset_request(table, path);
  FUZZ_CHECK(r.body == *file, "answered another file than %s", want->key);
  const std::string_view wanted(want->key);
  const size_t dot = key.rfind('.');
  const std::string ext = lower(dot == std::string::npos ? std::string_view(key) : std::string_view(key).substr(dot + 1));
  std::string type = "text/html";  // no known extension, and no "." at all
  if (wanted == "/favicon.png") {
    type = "image/png";
  } else if (wanted.ends_with(".ttf")) {
    type = "application/font-sfnt";
  } else if (ext == "js" || ext == "mjs") {
    type = "text/javascript";
  } else if (ext == "css") {
    type = "text/css";
  } else if (ext == "json") {
    type = "application/json";
  } else if (ext.find_first_of("/.") == std::string::npos && ext != "html" && ext != "htm") {
    type = r.content_type;  // some other extension: its own type, or text/html
  }
  FUZZ_CHECK(r.content_type == type, "content type %s for %s, not %s", r.content_type.c_str(), want->key, type.c_str());

  // The page rules take any text.
  if (shell::is_own_origin(path)) FUZZ_CHECK(path.starts_with(shell::APP_ORIGIN), "own origin");
  const std::string url = shell::app_url(path);
  FUZZ_CHECK(url.empty() || shell::is_own_origin(url), "app_url left the origin");
  std::string_view plugin, command;
  if (shell::split_plugin_command(path, &plugin, &command)) {
    FUZZ_CHECK(!plugin.empty() && !command.empty() && plugin.find('|') == std::string_view::npos &&
                   "plugin:" + std::string(plugin) + "|" + std::string(command) == path,
               "plugin command split");
  }
  return 0;
}

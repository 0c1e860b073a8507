// The front end's files embedded in the program, and the answers to the web view's
// requests for them.
//
// The table is made at build time (tools/embed_assets): every file of the front
// end's build output, keyed by "/" and its path there, stored as one Brotli stream.
// Look-up is a perfect hash (gperf). Every read decompresses anew; nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

struct AssetEntry {
  const char* key;            // "/index.html", "/assets/index-XXXX.js", ...
  const unsigned char* data;  // one complete Brotli stream
  size_t stored_size;         // bytes of the stream
  size_t raw_size;            // bytes of the file
};

// Read-only, fixed at build time.
struct AssetTable {
  const AssetEntry* entries;  // sorted by key
  size_t count;
  const AssetEntry* (*find)(std::string_view key);  // nullptr when the key is absent
  uint64_t raw_total;
  uint64_t stored_total;
};

// The table built into the program.
const AssetTable& asset_table();

// The decompressed bytes of an entry; false (with *err) when the stream is damaged.
bool asset_decompress(const AssetEntry& entry, std::string* out, std::string* err);

// The file under `key`, decompressed by this call; nothing when there is no such key.
std::optional<std::string> asset_get(const AssetTable& table, std::string_view key);
std::optional<std::string> asset_get(std::string_view key);

// Every key of the built-in table, in key order.
std::vector<std::string_view> asset_keys();

// The key a requested path names before the fall-backs: no query or fragment, one
// trailing "/" removed, percent escapes decoded as UTF-8 (invalid sequences as
// U+FFFD), "/index.html" for the empty path.
std::string asset_request_key(std::string_view path);

// The content type of an answer: by the body's file signature when it has a known
// one, else by the text after the last "." of the requested path; "text/html" for
// anything unknown.
std::string asset_content_type(std::string_view body, std::string_view path);

struct AssetResponse {
  std::string body;
  std::string content_type;
};

// The answer to a request for `path` (the path of the requested address): the
// first entry of key, key + ".html", key + "/index.html", "/index.html".
AssetResponse serve_asset_request(const AssetTable& table, std::string_view path);
AssetResponse serve_asset_request(std::string_view path);

}  // namespace quor

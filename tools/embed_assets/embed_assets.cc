// embed_assets: turns the front end's build output into the program's asset table.
//
// Usage: embed_assets <build-output-dir> <generated-dir>
//
// Every regular file under the build output becomes one entry, keyed by "/" and its
// path within the output ("/index.html", "/assets/index-XXXX.js"), stored as one
// complete Brotli stream (quality 11, window bits 22, generic mode). Writes into the
// generated directory:
//   asset_keys.gperf  the keys, for gperf to make the perfect hash of the look-up;
//   asset_data.cc     the streams back to back in one string literal (a literal
//                     compiles in a fraction of the time a byte-list initializer
//                     takes), the entry table and asset_table().
// A file is rewritten only when its content changes, so an unchanged table is not
// compiled again.

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int BROTLI_ASSET_QUALITY = 11;
constexpr int BROTLI_ASSET_WINDOW_BITS = 22;
constexpr size_t LITERAL_BYTES_PER_LINE = 64;

struct Asset {
  std::string key;         // "/" + path within the output
  fs::path file;
  std::string raw;         // the file's bytes
  std::string stored;      // the Brotli stream
  bool ok = false;
};

bool read_file(const fs::path& path, std::string* out, std::string* err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = "cannot open " + path.string();
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *err = "cannot read " + path.string();
    return false;
  }
  return true;
}

// Writes the file only when its content differs, keeping its time stamp otherwise.
bool write_if_changed(const fs::path& path, const std::string& content, std::string* err) {
  std::string old;
  std::string ignored;
  if (fs::exists(path) && read_file(path, &old, &ignored) && old == content) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) {
    *err = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool compress_brotli(const std::string& raw, std::string* stored) {
  size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) size = raw.size() + 1024;  // only for inputs too large to bound
  stored->resize(size);
  bool ok = BrotliEncoderCompress(BROTLI_ASSET_QUALITY, BROTLI_ASSET_WINDOW_BITS, BROTLI_MODE_GENERIC,
                                  raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                  reinterpret_cast<uint8_t*>(stored->data())) == BROTLI_TRUE;
  stored->resize(ok ? size : 0);
  return ok;
}

bool collect_assets(const fs::path& root, std::vector<Asset>* assets, std::string* err) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) {
    *err = "cannot list " + root.string() + ": " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      *err = "cannot list " + root.string() + ": " + ec.message();
      return false;
    }
    if (!it->is_regular_file()) continue;
    Asset a;
    a.file = it->path();
    a.key = "/" + fs::relative(it->path(), root).generic_string();
    assets->push_back(std::move(a));
  }
  std::sort(assets->begin(), assets->end(), [](const Asset& x, const Asset& y) { return x.key < y.key; });
  for (Asset& a : *assets) {
    if (!read_file(a.file, &a.raw, err)) return false;
  }
  return true;
}

// Compresses all assets on a few threads; the largest file bounds the time.
void compress_all(std::vector<Asset>* assets) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < assets->size(); i = next++) {
      Asset& a = (*assets)[i];
      a.ok = compress_brotli(a.raw, &a.stored);
    }
  };
  unsigned n = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < n; i++) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
}

// A string literal body for bytes: three-digit octal escapes (which never take in
// the next character) for everything but plain printable ASCII.
void append_literal_bytes(std::string* out, const char* data, size_t n) {
  static const char kOctal[] = "01234567";
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    bool plain = c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?';
    if (plain) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('\\');
      out->push_back(kOctal[(c >> 6) & 7]);
      out->push_back(kOctal[(c >> 3) & 7]);
      out->push_back(kOctal[c & 7]);
    }
  }
}

std::string quoted_literal(const std::string& s) {
  std::string out = "\"";
  append_literal_bytes(&out, s.data(), s.size());
  out += "\"";
  return out;
}

// The key as safe text for a line comment (no backslash that could continue it).
std::string comment_text(const std::string& key) {
  std::string out = key;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7f) c = '?';
  }
  return out;
}

std::string gperf_input(const std::vector<Asset>& assets) {
  std::ostringstream g;
  g << "%language=C++\n"
       "%define class-name AssetKeyHash\n"
       "%define lookup-function-name find\n"
       "%define initializer-suffix ,-1\n"
       "%struct-type\n"
       "%readonly-tables\n"
       "%compare-lengths\n"
       "%enum\n"
       "struct AssetSlot { const char* name; int entry; };\n"
       "%%\n";
  for (size_t i = 0; i < assets.size(); i++) g << quoted_literal(assets[i].key) << ", " << i << "\n";
  g << "%%\n";
  return g.str();
}

std::string data_source(const std::vector<Asset>& assets) {
  std::string s;
  s += "// Generated by embed_assets from the front end's build output. Do not edit.\n"
       "#include <cstring>\n"
       "#include \"assets.h\"\n"
       "\n"
       "namespace quor {\n"
       "namespace {\n"
       "\n"
       "#include \"asset_hash.inc\"\n"
       "\n"
       "const char kAssetBlob[] =\n";
  uint64_t raw_total = 0, stored_total = 0;
  for (const Asset& a : assets) {
    s += "    // " + comment_text(a.key) + "\n";
    for (size_t off = 0; off < a.stored.size(); off += LITERAL_BYTES_PER_LINE) {
      s += "    \"";
      append_literal_bytes(&s, a.stored.data() + off, std::min(LITERAL_BYTES_PER_LINE, a.stored.size() - off));
      s += "\"\n";
    }
    raw_total += a.raw.size();
    stored_total += a.stored.size();
  }
  if (assets.empty()) s += "    \"\"\n";
  s += "    ;\n\n";
  s += "const AssetEntry kAssetEntries[] = {\n";
  uint64_t offset = 0;
  for (const Asset& a : assets) {
    s += "    {" + quoted_literal(a.key) + ", reinterpret_cast<const unsigned char*>(kAssetBlob) + " +
         std::to_string(offset) + ", " + std::to_string(a.stored.size()) + ", " + std::to_string(a.raw.size()) +
         "},\n";
    offset += a.stored.size();
  }
  if (assets.empty()) s += "    {\"\", nullptr, 0, 0},\n";
  s += "};\n\n";
  s += "const AssetEntry* find_asset_entry(std::string_view key) {\n"
       "  const AssetSlot* slot = AssetKeyHash::find(key.data(), key.size());\n"
       "  return slot && slot->entry >= 0 ? &kAssetEntries[slot->entry] : nullptr;\n"
       "}\n"
       "\n"
       "}  // namespace\n"
       "\n"
       "const AssetTable& asset_table() {\n"
       "  static const AssetTable table = {kAssetEntries, " +
       std::to_string(assets.size()) + ", find_asset_entry, " + std::to_string(raw_total) + ", " +
       std::to_string(stored_total) +
       "};\n"
       "  return table;\n"
       "}\n"
       "\n"
       "}  // namespace quor\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <build-output-dir> <generated-dir>\n", argv[0]);
    return 2;
  }
  fs::path root = argv[1], out_dir = argv[2];
  std::string err;
  std::vector<Asset> assets;
  if (!collect_assets(root, &assets, &err)) {
    std::fprintf(stderr, "embed_assets: %s\n", err.c_str());
    return 1;
  }
  if (assets.empty()) {
    std::fprintf(stderr, "embed_assets: no files under %s\n", root.string().c_str());
    return 1;
  }
  compress_all(&assets);
  for (const Asset& a : assets) {
    if (!a.ok) {
      std::fprintf(stderr, "embed_assets: cannot compress %s\n", a.file.string().c_str());
      return 1;
    }
  }
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (!write_if_changed(out_dir / "asset_keys.gperf", gperf_input(assets), &err) ||
      !write_if_changed(out_dir / "asset_data.cc", data_source(assets), &err)) {
    std::fprintf(stderr, "embed_assets: %s\n", err.c_str());
    return 1;
  }
  uint64_t raw_total = 0, stored_total = 0;
  for (const Asset& a : assets) {
    raw_total += a.raw.size();
    stored_total += a.stored.size();
  }
  std::printf("embed_assets: %zu files, %llu bytes stored in %llu\n", assets.size(),
              static_cast<unsigned long long>(raw_total), static_cast<unsigned long long>(stored_total));
  return 0;
}

// The benchmark's CSV generator. Every character it writes has a Shift_JIS
// mapping, so the UTF-8 and Shift_JIS files hold the same text.
#include "gen_csv.h"

#include <cstdio>
#include <random>

#include "text_codec.h"

namespace quor_bench {

namespace {

// 20 entries, indexed by pick(20).
const char* const WORDS[] = {
    "東京都", "大阪府", "北海道", "株式会社", "山田太郎", "鈴木花子", "テスト", "データ", "日本語", "さくら",
    "りんご", "報告書", "会議室", "新宿区", "営業部", "見積書", "カタカナ", "ひらがな", "漢字", "請求書",
};
// 10 entries, indexed by pick(10).
const char* const ASCII_WORDS[] = {"alpha", "beta", "gamma", "delta", "omega", "Tokyo", "Osaka", "item", "note", "x"};

class RowWriter {
 public:
  explicit RowWriter(uint64_t seed) : rng_(seed) {}

  // Appends to out without clearing it; generate_csv clears the text after each write.
  void row(uint64_t i, std::string* out) {
    char buf[96];
    // 1: integer
    out->append(std::to_string(i));
    // 2: decimal, sometimes negative
    snprintf(buf, sizeof buf, ",%s%u.%02u", pick(4) == 0 ? "-" : "", pick(100000), pick(100));
    out->append(buf);
    // 3: date
    snprintf(buf, sizeof buf, ",%04u-%02u-%02u", 1990 + pick(40), 1 + pick(12), 1 + pick(28));
    out->append(buf);
    // 4: date and time
    snprintf(buf, sizeof buf, ",%04u-%02u-%02u %02u:%02u:%02u", 1990 + pick(40), 1 + pick(12), 1 + pick(28),
             pick(24), pick(60), pick(60));
    out->append(buf);
    // 5: Japanese words
    out->push_back(',');
    for (unsigned k = 0, n = 1 + pick(3); k < n; ++k) out->append(WORDS[pick(20)]);
    // 6: quoted with a comma
    out->append(",\"");
    out->append(ASCII_WORDS[pick(10)]);
    out->append(", ");
    out->append(WORDS[pick(20)]);
    out->push_back('"');
    // 7: quoted with doubled quotes
    out->append(",\"say \"\"");
    out->append(ASCII_WORDS[pick(10)]);
    out->append("\"\"\"");
    // 8: code
    snprintf(buf, sizeof buf, ",%c%c-%04u", 'A' + pick(26), 'A' + pick(26), pick(10000));
    out->append(buf);
    // 9: a number, an empty cell or a word
    switch (pick(3)) {
      case 0: snprintf(buf, sizeof buf, ",%u", pick(1000000)); out->append(buf); break;
      case 1: out->push_back(','); break;
      default: out->push_back(','); out->append(ASCII_WORDS[pick(10)]); break;
    }
    // 10: a Japanese sentence
    out->push_back(',');
    out->append(WORDS[pick(20)]);
    out->append("、");
    out->append(WORDS[pick(20)]);
    out->append("の");
    out->append(WORDS[pick(20)]);
    out->append("。");
    out->append("\r\n");
  }

 private:
  // The remainder of a 64-bit draw, from 0 to n - 1.
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  std::mt19937_64 rng_;
};

}  // namespace

uint64_t generate_csv(const std::string& path, uint64_t rows, bool shift_jis, uint64_t seed) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  RowWriter w(seed);
  std::string text, bytes;
  uint64_t total = 0;
  for (uint64_t i = 1; i <= rows; ++i) {
    w.row(i, &text);
    // Text is written in chunks of at least 1 MiB (1 << 20 bytes), plus the tail at the last row.
    // Chunks end at row ends, so encoding never splits a character. With rows 0 nothing is written
    // and 0 comes back, the same as a failure.
    if (text.size() >= (1 << 20) || i == rows) {
      const std::string* out = &text;
      if (shift_jis) {
        bytes.clear();
        quor::encode_legacy(quor::Encoding::ShiftJis, text, &bytes);
        out = &bytes;
      }
      // A short write returns 0 after closing the file.
      if (fwrite(out->data(), 1, out->size(), f) != out->size()) {
        fclose(f);
        return 0;
      }
      total += out->size();
      text.clear();
    }
  }
  // A failed close also returns 0, even when every chunk was written.
  return fclose(f) == 0 ? total : 0;
}

}  // namespace quor_bench

// Cell values, field splitting and encoding detection of the line importer.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "import_line.h"
#include "values.h"

namespace quor {
namespace {

// Wraps real_value's out-parameter form as an optional, so that a rejected text compares equal to
// std::nullopt in EXPECT_EQ. v is read only when real_value returns true.
std::optional<double> real_of(const std::string& s) {
  double v;
  if (real_value(s, &v)) return v;
  return std::nullopt;
}

// The same wrapper for date_value, whose result is an int64_t count of seconds.
std::optional<int64_t> date_of(const std::string& s) {
  int64_t v;
  if (date_value(s, &v)) return v;
  return std::nullopt;
}

// An accepted text is an optional minus sign, digits, and an optional fraction with digits on both
// sides of the point. A plus sign, exponent, blank, group separator, trailing newline or trailing
// text rejects the whole value, and so do non-ASCII digits. Accepted texts round to the nearest
// double with ties to even: the two long 0.3 texts differ only in their last digit and fall on
// opposite sides of the midpoint.
TEST(RealValue, PatternAndRounding) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"12", 12},
      {"-3.5", -3.5},
      {"007", 7},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      // Halfway between two doubles: 2^53 + 1 rounds to even.
      {"9007199254740993", 9007199254740992.0},
      // Around the midpoint between 0.3 and the next double up (ties to even).
      {"0.3000000000000000166533453693773481063544750213623046874", 0.3},
      {"0.3000000000000000166533453693773481063544750213623046875", 0.30000000000000004},
      {"0.2999999999999999611421941381195210851728916168212890625", 0.29999999999999993},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1,000", std::nullopt},
      {"-", std::nullopt},
      {"--1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt},  // full-width 12
      {"1\xD9\xA3", std::nullopt},                 // 1 and ARABIC-INDIC DIGIT THREE
      {"12\n", std::nullopt},
      {"12abc", std::nullopt},  // the whole text, where an edit from the page stores 12
  };
  // Streaming text into each expectation makes a failure name its case.
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(real_of(text), want) << text;
  }
  // Overflow is not a rejection. 400 nines exceed the double range and give infinity with the
  // text's sign.
  EXPECT_EQ(real_of(std::string(400, '9')), INFINITY);
  EXPECT_EQ(real_of("-" + std::string(400, '9')), -INFINITY);
  // A 1 at the 401st decimal place lies far below the smallest subnormal, so the text is still
  // accepted and underflows to 0.0. ASSERT_TRUE stops the test before *tiny is read if it were
  // refused.
  std::optional<double> tiny = real_of("0." + std::string(400, '0') + "1");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(*tiny, 0.0);
}

// Results are seconds from 1970-01-01 00:00:00, as the 0 and -86400 cases show. For example,
// 2024-01-05 12:00:00 is 1704412800 for the date plus 12 × 3600 = 43200. Blanks around the text
// are trimmed, both ASCII and ideographic or no-break ones. Fields may be unpadded or
// blank-padded, and 1: 2: 3 adds 3600 + 120 + 3 = 3723. A time needs all three fields. Second 60
// gives the same value as 59. Signed years reach from -262143 to +262142, while unsigned 12345 and
// 262143 are refused.
TEST(DateValue, FormatsAndValidity) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"2024-01-05 12:00:00", 1704456000},
      {"2024-01-05", 1704412800},
      {"  2024-1-5  ", 1704412800},
      {"\xE3\x80\x80" "2024-1-5\xE3\x80\x80", 1704412800},  // ideographic spaces
      {"\t2024-01-05\xC2\xA0", 1704412800},                 // tab, no-break space
      {"2024-01-0512:00:00", 1704456000},
      {"2024-01-05 \t 12:00:00", 1704456000},
      {"2024-01-05 23:59:60", 1704499199},
      {"2024-01-05 23:59:59", 1704499199},
      {"2024- 1- 5  1: 2: 3", 1704412800 + 3723},
      {"1969-12-31", -86400},
      {"1970-01-01 00:00:00", 0},
      {"+2024-01-05", 1704412800},
      {"+02024-01-05", 1704412800},
      {"0-01-01", -62167219200},
      {"-1-12-31", -62167219200 - 86400},
      {"2024-02-29", 1709164800},
      {"2000-02-29", 951782400},
      {"1-1-1", -62135596800},
      {"+262142-12-31", 8210266790400},
      {"+262143-01-01", std::nullopt},
      {"-262143-01-01", -8334601228800},
      {"262143-01-01", std::nullopt},
      {"-262144-12-31", std::nullopt},
      {"99999999999999999999-01-01", std::nullopt},
      {"12345-01-01", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-01-00", std::nullopt},
      {"2024-01-05 24:00:00", std::nullopt},
      {"2024-01-05 12:60:00", std::nullopt},
      {"2024-01-05 12:00:61", std::nullopt},
      {"2024-01-05 12:00", std::nullopt},
      {"2024-01-05 12:00:00.5", std::nullopt},
      {"2024-01-05T12:00:00", std::nullopt},
      {"2024/01/05", std::nullopt},
      {"20240105", std::nullopt},
      {"2024-001-05", std::nullopt},
      {"+-2024-01-05", std::nullopt},
      {"2024 -01-05", std::nullopt},
      {"", std::nullopt},
      {"\xE3\x80\x80", std::nullopt},
      {"x2024-01-05", std::nullopt},
  };
  // Each case is reported by its text, so one bad date does not hide the others.
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(date_of(text), want) << text;
  }
}

// Copies the views into owned strings before returning. split_fields is handed the local unquoted
// buffer, so views into it would not outlive this call. record receives split_fields' verdict on
// whether the text forms a complete record.
std::vector<std::string> split(const std::string& text, bool* record) {
  std::vector<std::string_view> fields;
  std::string unquoted;
  *record = split_fields(text, &fields, &unquoted);
  return std::vector<std::string>(fields.begin(), fields.end());
}

// A field is enclosed only when its first character is a quote. Inside it, each doubled quote
// becomes one, and commas, CR and LF stay in the field: the 600 quotes between the outer pair come
// back as 300. Fields that are not enclosed keep their quotes and blanks as written. A CR outside
// quotes ends the record, and the rest of the line is dropped. Texts that leave a quote open, such
// as a lone quote or three quotes, make split_fields return false.
TEST(SplitFields, QuoteRules) {
  using V = std::vector<std::string>;
  const std::pair<std::string, std::optional<V>> cases[] = {
      {"", V{""}},
      {"a,b,,c", V{"a", "b", "", "c"}},
      {",", V{"", ""}},
      {"\"a,b\",c", V{"a,b", "c"}},
      {"x\"y\"", V{"x\"y\""}},
      {"\"\"", V{""}},
      // Inside an enclosed field each doubled quote becomes one.
      {"\"a\"\"b\"", V{"a\"b"}},
      {"1,\"ha \"\"ha\"\" ha\"", V{"1", "ha \"ha\" ha"}},
      {"\"\"\"a\",\"b\"\"\"", V{"\"a", "b\""}},
      {"\"\"\"\"", V{"\""}},
      {"\"\"\"\"\"\",\"\"", V{"\"\"", ""}},
      {"\"a\"\",\"\"b\"", V{"a\",\"b"}},
      {"\"a\"\"\r\nb\"", V{"a\"\r\nb"}},
      {"\"" + std::string(600, '"') + "\",\"a\"\"\",\"\"\"b\"", V{std::string(300, '"'), "a\"", "\"b"}},
      // A field that is not enclosed keeps its quotes.
      {"x\"\"y", V{"x\"\"y"}},
      {" \"\"a\"\" ", V{" \"\"a\"\" "}},
      {"\"a\"x\"\"", V{"a\"x\""}},
      {" \"a\" ", V{" \"a\" "}},
      {"\"", std::nullopt},
      {"5\",3", std::nullopt},
      {"\"\"\"", std::nullopt},
      {"\"a\"b\",c\"", V{"a\"b\",c"}},
      {"a\"b,c\"d,e", V{"a\"b,c\"d", "e"}},
      {"a,b\rignored,x", V{"a", "b"}},
      {"a,b\r", V{"a", "b"}},
      {"\"a\rb\",c", V{"a\rb", "c"}},
      {" a , b ", V{" a ", " b "}},
  };
  // For a rejected text only the false result is checked; whatever fields were gathered are not
  // compared.
  for (const auto& [text, want] : cases) {
    bool record = false;
    V got = split(text, &record);
    if (want) {
      EXPECT_TRUE(record) << text;
      EXPECT_EQ(got, *want) << text;
    } else {
      EXPECT_FALSE(record) << text;
    }
  }
}

// A byte-order mark decides the encoding at once, and its length goes to bom. Without one, a first
// line that is valid UTF-8 within its sample gives Utf8. Otherwise the choice falls to Shift_JIS
// or EUC-JP, and the lone invalid byte shows that a tie goes to Shift_JIS. A mark with no text
// after it is still recognised.
TEST(DetectEncoding, FirstLineRules) {
  struct Case {
    std::string line;
    Encoding want;
    size_t bom;
  };
  const std::string sjis_japanese = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語 in Shift_JIS
  const std::string euc_japanese = "\xC6\xFC\xCB\xDC\xB8\xEC";   // 日本語 in EUC-JP
  // 2047 ASCII bytes put the three-byte character at offsets 2047 to 2049. A 2048-byte sample
  // therefore ends inside it, and that cut must not count as invalid UTF-8.
  std::string utf8_cut = std::string(2047, 'a') + "\xE3\x81\x82" + std::string(950, 'b');  // あ across byte 2048
  // The invalid byte sits at offset 2048, just past the sample, so it does not stop UTF-8 being
  // chosen.
  std::string utf8_bad_after_sample = std::string(2048, 'a') + "\xFF";
  const Case cases[] = {
      {"\xFE\xFF\x00\x61", Encoding::Utf16Be, 2},
      {"\xFF\xFE\x61\x00", Encoding::Utf16Le, 2},
      {"\xFF\xFE", Encoding::Utf16Le, 2},
      {"\xEF\xBB\xBF" "a,b", Encoding::Utf8, 3},
      {"", Encoding::Utf8, 0},
      {"title,name", Encoding::Utf8, 0},
      {"\xE6\x97\xA5\xE6\x9C\xAC", Encoding::Utf8, 0},
      {utf8_cut, Encoding::Utf8, 0},
      {utf8_bad_after_sample, Encoding::Utf8, 0},
      {sjis_japanese, Encoding::ShiftJis, 0},
      {euc_japanese, Encoding::EucJp, 0},
      {"\xFF", Encoding::ShiftJis, 0},  // one U+FFFD either way: a tie
  };
  for (const Case& c : cases) {
    // bom starts at 99, so a case expecting 0 proves that detect_encoding wrote it.
    size_t bom = 99;
    EXPECT_EQ(detect_encoding(c.line, &bom), c.want) << c.line.substr(0, 16);
    EXPECT_EQ(bom, c.bom) << c.line.substr(0, 16);
  }
  // A character cut by the end of a short line is no cut sample.
  size_t bom;
  // This line is 102 bytes, far shorter than the sample, so its cut character is a real error and
  // UTF-8 must not be chosen.
  EXPECT_NE(detect_encoding(std::string(100, 'a') + "\xE3\x81", &bom), Encoding::Utf8);
}

// Each row is ordinal, then the n text columns, their _real columns and their _date columns, which
// gives 1 + 3n placeholders. The optional third argument repeats the row tuple, so 1 column and 3
// rows give three groups of 4. A quote in the table name is doubled inside the quoted identifier.
TEST(InsertStatement, PlaceholdersPerColumnCount) {
  EXPECT_EQ(insert_statement("T\"x", 0), "INSERT INTO \"T\"\"x\" (\"ordinal\") VALUES (?);");
  EXPECT_EQ(insert_statement("T", 2),
            "INSERT INTO \"T\" (\"ordinal\", \"col_1\", \"col_2\", \"col_1_real\", \"col_2_real\", \"col_1_date\", "
            "\"col_2_date\") VALUES (?, ?, ?, ?, ?, ?, ?);");
  EXPECT_EQ(insert_statement("T", 1, 3),
            "INSERT INTO \"T\" (\"ordinal\", \"col_1\", \"col_1_real\", \"col_1_date\") VALUES (?, ?, ?, ?), "
            "(?, ?, ?, ?), (?, ?, ?, ?);");
}

}  // namespace
}  // namespace quor

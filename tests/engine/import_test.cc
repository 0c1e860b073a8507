// CSV import: line splitting across blocks, encodings, columns, shadow
// values, batches and events, the blank template and the failure paths
// with their "emit-error".
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "csv_test_util.h"
#include "import_line.h"
#include "open_worker.h"
#include "sheet_table.h"
#include "worker_texts.h"

namespace quor {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using ImportTest = CsvTest;

const std::string FFFD = "\xEF\xBF\xBD";

std::string utf16le(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}

std::string utf16be(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c >> 8));
    b.push_back(static_cast<char>(c & 0xFF));
  }
  return b;
}

TEST_F(ImportTest, LineBreaksInByteMode) {
  const std::pair<std::string, Rows> cases[] = {
      {"a\nb", {{"a"}, {"b"}}},
      // A line break at the very end ends the last record and gives no row.
      {"a\nb\n", {{"a"}, {"b"}}},
      {"a\r\nb\r\n", {{"a"}, {"b"}}},
      {"a\rb\r", {{"a"}, {"b"}}},
      {"a\rb\r\n", {{"a"}, {"b"}}},
      // An empty line elsewhere is a row; two final breaks end with one.
      {"a\n\n", {{"a"}, {""}}},
      {"a\r\n\r\n", {{"a"}, {""}}},
      {"a\r\r", {{"a"}, {""}}},
      {"a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"a,b\n,\n", {{"a", "b"}, {"", ""}}},
      {"\nx", {{""}, {"x"}}},
      {"a\r\r\nb", {{"a"}, {""}, {"b"}}},
      {"a\n\rb", {{"a"}, {""}, {"b"}}},
      // An empty file, or one of only a byte order mark, has no rows.
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"\xFF\xFE", {}},
      {"\xFE\xFF", {}},
      {"\xEF\xBB\xBF\n", {{""}}},
      {"\n", {{""}}},
      {"\r", {{""}}},
      {"\n\n", {{""}, {""}}},
      {"a\nbc", {{"a"}, {"bc"}}},
      {"a,b\n1", {{"a", "b"}, {"1", ""}}},
  };
  for (const auto& [bytes, want] : cases) {
    std::string t = import_bytes(bytes);
    EXPECT_EQ(rows(t), want) << bytes;
  }
}

TEST_F(ImportTest, LineEndsAcrossBlockBoundaries) {
  const std::string a(READ_CHUNK_BYTES - 1, 'a');  // the next byte is the block's last
  std::string t = import_bytes(a + "\r\nb");
  EXPECT_EQ(rows(t), (Rows{{a}, {"b"}}));
  t = import_bytes(a + "\rb");
  EXPECT_EQ(rows(t), (Rows{{a}, {"b"}}));
  t = import_bytes(a + "\r");
  EXPECT_EQ(rows(t), (Rows{{a}}));
  t = import_bytes(a + "\r\r\n");
  EXPECT_EQ(rows(t), (Rows{{a}, {""}}));
  // A second block that begins with FF FE stays in byte mode (UTF-8 here).
  t = import_bytes(a + "\n\xFF\xFEz");
  EXPECT_EQ(rows(t), (Rows{{a}, {FFFD + FFFD + "z"}}));

  // UTF-16LE: 0D 00 ends the first block, 0A 00 begins the next.
  const std::u16string units((READ_CHUNK_BYTES - 4) / 2, u'a');
  t = import_bytes("\xFF\xFE" + utf16le(units + u"\r\nb"));
  EXPECT_EQ(rows(t), (Rows{{std::string(units.size(), 'a')}, {"b"}}));
  t = import_bytes("\xFF\xFE" + utf16le(units + u"\rb\r"));
  EXPECT_EQ(rows(t), (Rows{{std::string(units.size(), 'a')}, {"b"}}));
}

TEST_F(ImportTest, Utf16LineModes) {
  // U+0A15 U+3000 hold the bytes 0A and 00 30 but end no line.
  std::string t = import_bytes("\xFF\xFE" + utf16le(u"\u0A15\u3000,x\r\ny\nz\rw"));
  EXPECT_EQ(rows(t), (Rows{{"\xE0\xA8\x95\xE3\x80\x80", "x"}, {"y", ""}, {"z", ""}, {"w", ""}}));
  t = import_bytes("\xFE\xFF" + utf16be(u"\u3042,b\r\n\u3044\n"));
  EXPECT_EQ(rows(t), (Rows{{"\xE3\x81\x82", "b"}, {"\xE3\x81\x84", ""}}));
  // An odd length: the last byte becomes U+FFFD at the end of the last line.
  t = import_bytes("\xFF\xFE" + utf16le(u"a\nb") + "c");
  EXPECT_EQ(rows(t), (Rows{{"a"}, {"b" + FFFD}}));
  // A later line with a UTF-8 mark is decoded as UTF-8.
  t = import_bytes("\xFF\xFE" + utf16le(u"a\n") + "\xEF\xBB\xBF" "b");
  EXPECT_EQ(rows(t), (Rows{{"a"}, {"b"}}));
}

TEST_F(ImportTest, LongLineWithoutBreak) {
  std::string big(3 * READ_CHUNK_BYTES, 'x');
  big[10] = ',';
  std::string t = import_bytes(big);
  Rows r = rows(t);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].size(), 2u);
  EXPECT_EQ(r[0][0].size(), 10u);
  EXPECT_EQ(r[0][1].size(), big.size() - 11);
}

TEST_F(ImportTest, EncodingChosenFromFirstLine) {
  const std::string sjis = "\x93\xFA\x96\x7B,\x83\x65\x83\x58\x83\x67";  // 日本,テスト
  const std::string euc = "\xC6\xFC\xCB\xDC,\xA5\xC6\xA5\xB9\xA5\xC8";
  const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC,\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
  const std::pair<std::string, Rows> cases[] = {
      {sjis + "\n" + sjis, {{"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
                            {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}}},
      {euc, {{"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}}},
      {utf8, {{"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}}},
      // ASCII first line: UTF-8 throughout, later Shift_JIS bytes become U+FFFD.
      {"id,name\n1,\x93\xFA", {{"id", "name"}, {"1", FFFD + FFFD}}},
      {"\xEF\xBB\xBF" "a,b", {{"a", "b"}}},
      // In a UTF-8 file a later mark stays as U+FEFF.
      {"a\n\xEF\xBB\xBF" "b", {{"a"}, {"\xEF\xBB\xBF" "b"}}},
      // In a Shift_JIS file a later line with a UTF-8 mark is read as UTF-8.
      {sjis + "\n\xEF\xBB\xBF\xE3\x81\x82", {{"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
                                            {"\xE3\x81\x82", ""}}},
  };
  for (const auto& [bytes, want] : cases) {
    std::string t = import_bytes(bytes);
    EXPECT_EQ(rows(t), want) << bytes;
  }
  // A 3000-byte UTF-8 first line whose 2048-byte sample cuts a character.
  std::string line = std::string(2047, 'a') + "\xE3\x81\x82" + std::string(950, 'b');
  std::string t = import_bytes(line + "\n" + utf8);
  EXPECT_EQ(rows(t), (Rows{{line, "<NULL>"}, {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}}));
}

TEST_F(ImportTest, ColumnsWidenWithShadowsAndIndexes) {
  std::string t = import_bytes("a,b\n1,2,3\nx");
  EXPECT_EQ(table_columns(t),
            (std::vector<std::string>{"id", "ordinal", "deleted_at", "col_1", "col_2", "col_1_real", "col_2_real",
                                      "col_1_date", "col_2_date", "col_3", "col_3_real", "col_3_date"}));
  EXPECT_EQ(rows(t, "col_1, col_2, col_3, col_3_real, col_3_date, ordinal"),
            (Rows{{"a", "b", "<NULL>", "<NULL>", "<NULL>", "1.0"},
                  {"1", "2", "3", "3.0", "<NULL>", "2.0"},
                  {"x", "", "", "<NULL>", "<NULL>", "3.0"}}));
  std::string indexes = scalar("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
                               "'index' AND tbl_name = " + sql_text(t) + " ORDER BY name)");
  std::string want;
  for (std::string n : {t + "_deleted_at_index", t + "_index", t + "_ordinal_index", "index_" + t + "_col_1_date",
                        "index_" + t + "_col_1_real", "index_" + t + "_col_2_date", "index_" + t + "_col_2_real",
                        "index_" + t + "_col_3_date", "index_" + t + "_col_3_real"}) {
    want += (want.empty() ? "" : " ") + n;
  }
  EXPECT_EQ(indexes, want);
}

TEST_F(ImportTest, ShadowValuesAndQuotedFields) {
  std::string t = import_bytes(
      "12,-3.5,2024-01-05 12:00:00,\"a,b\",007\n"
      "\"1e3\", 12,\xE3\x80\x80" "2024-1-5 ,\"x\"\"y\",\n"
      "5\",3\n"
      "\"\",x\"y\",1.5,\"2024-01-05\",z");
  EXPECT_EQ(rows(t, "ordinal, col_1, col_1_real, col_2, col_2_real, col_3, col_3_real, col_3_date, col_4, "
                    "col_4_date, col_5, typeof(col_5_real)"),
            (Rows{{"1.0", "12", "12.0", "-3.5", "-3.5", "2024-01-05 12:00:00", "<NULL>", "1704456000", "a,b",
                   "<NULL>", "007", "real"},
                  {"2.0", "1e3", "<NULL>", " 12", "<NULL>", "\xE3\x80\x80" "2024-1-5 ", "<NULL>", "1704412800",
                   "x\"y", "<NULL>", "", "null"},
                  // line 3 opens a record still open at the end of the file:
                  // no row, its number used up, line 4 read again
                  {"4.0", "", "<NULL>", "x\"y\"", "<NULL>", "1.5", "1.5", "<NULL>", "2024-01-05", "1704412800", "z",
                   "null"}}));
}

// Ordinal and cells of every row, in sheet order.
Rows with_ordinals(const Rows& rows) {
  Rows out;
  for (std::vector<std::string> r : rows) {
    r[0] = std::to_string(std::stoi(r[0]));
    out.push_back(r);
  }
  return out;
}

TEST_F(ImportTest, LineBreaksInsideQuotesContinueTheRecord) {
  const std::string sjis_nihon = "\x93\xFA\x96\x7B", nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  const std::pair<std::string, Rows> cases[] = {
      // The record takes its first line's number; the other rows keep theirs.
      {"a,b,c\n1,2,3\n\"Once upon\na time\",5,6\n7,8,9",
       {{"1", "a", "b", "c"}, {"2", "1", "2", "3"}, {"3", "Once upon\na time", "5", "6"}, {"5", "7", "8", "9"}}},
      {"a,b,c\r\n\"Once upon\r\na time\",5,6\r\n7,8,9\r\n",
       {{"1", "a", "b", "c"}, {"2", "Once upon\r\na time", "5", "6"}, {"4", "7", "8", "9"}}},
      {"a,b,c\r\"Once upon\ra time\",5,6\r7,8,9\r",
       {{"1", "a", "b", "c"}, {"2", "Once upon\ra time", "5", "6"}, {"4", "7", "8", "9"}}},
      // Breaks of every kind in one field, doubled quotes, two multi-line fields.
      {"\"x\r\n\ry\n\nz\",\"say \"\"hi\n\"\"\",c\nd",
       {{"1", "x\r\n\ry\n\nz", "say \"hi\n\"", "c"}, {"7", "d", "", ""}}},
      {"\"a\nb\",\"c\nd\",e\nf", {{"1", "a\nb", "c\nd", "e"}, {"4", "f", "", ""}}},
      {"1,\"\n\",\"\"\n2", {{"1", "1", "\n", ""}, {"3", "2", "", ""}}},
      // A record that closes on the file's last line, before or after its break.
      {"\"a\nb\"", {{"1", "a\nb"}}},
      {"\"a\nb\"\r", {{"1", "a\nb"}}},
      {"\"a\n\"\n", {{"1", "a\n"}}},
      {"\"a\n\"\n\n", {{"1", "a\n"}, {"3", ""}}},
      // Quotes still open at the end of the file: the record's first line
      // yields nothing and the lines after it are read as before.
      {"a\n5\",3\nb,c\nd", {{"1", "a", "<NULL>"}, {"3", "b", "c"}, {"4", "d", ""}}},
      {"a\n\"b\n", {{"1", "a"}}},
      {"a\n\"b\n\n", {{"1", "a"}, {"3", ""}}},
      {"a\nb\"", {{"1", "a"}}},
      // A multi-line field that is not enclosed keeps its quotes.
      {"\"a\n\"b\n\"c,\"\nd", {{"1", "\"a\n\"b"}, {"3", "c,"}, {"4", "d"}}},
      // The encoding comes from the first physical line.
      {"\"" + sjis_nihon + "\n" + sjis_nihon + "\",x\ny", {{"1", nihon + "\n" + nihon, "x"}, {"3", "y", ""}}},
      {"\xFF\xFE" + utf16le(u"\"a\r\nb\",\u65E5\r\"c\rd\"\ne"),
       {{"1", "a\r\nb", nihon.substr(0, 3)}, {"3", "c\rd", ""}, {"5", "e", ""}}},
      {"\xFE\xFF" + utf16be(u"\"a\nb\""), {{"1", "a\nb"}}},
  };
  for (const auto& [bytes, want] : cases) {
    std::string t = import_bytes(bytes);
    std::string cols = "ordinal";
    for (size_t k = 1; k < want[0].size(); ++k) cols += ", col_" + std::to_string(k);
    EXPECT_EQ(with_ordinals(rows(t, cols)), want) << bytes;
    EXPECT_EQ(table_columns(t).size(), 3 + 3 * (want[0].size() - 1)) << bytes;
  }
}

TEST_F(ImportTest, RecordsAcrossBlocks) {
  // A record whose lines span three blocks, with a CR LF cut between blocks.
  const std::string a(READ_CHUNK_BYTES - 2, 'a'), b(READ_CHUNK_BYTES, 'b');
  std::string t = import_bytes("\"" + a + "\r\n" + b + "\n\",x\ny");
  Rows r = rows(t, "ordinal, col_1, col_2");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0][1] == a + "\r\n" + b + "\n");
  EXPECT_EQ(r[0][2], "x");
  EXPECT_EQ(r[1], (std::vector<std::string>{"4.0", "y", ""}));
  // In UTF-16LE, with the record's second line in the next block.
  const std::u16string units((READ_CHUNK_BYTES - 8) / 2, u'a');
  t = import_bytes("\xFF\xFE" + utf16le(u"\"" + units + u"\r\nb\",c\nd"));
  r = rows(t, "ordinal, col_1, col_2");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0][1] == std::string(units.size(), 'a') + "\r\nb");
  EXPECT_EQ(r[1], (std::vector<std::string>{"3.0", "d", ""}));
}

TEST_F(ImportTest, OpenQuotesFallBackAtTheBound) {
  struct Case {
    std::string name;
    std::string bytes;
    uint64_t rows;  // rows after the stray quote's line
  };
  std::string many_lines, long_lines;
  for (uint64_t i = 0; i < RECORD_MAX_LINES; ++i) many_lines += "r" + std::to_string(i) + "\n";
  const std::string mib(1 << 20, 'm');
  for (size_t i = 0; i <= RECORD_MAX_BYTES >> 20; ++i) long_lines += mib + "\r\n";
  const Case cases[] = {
      {"lines", "x\n5\",3\n" + many_lines + "end,1", RECORD_MAX_LINES + 1},
      {"bytes", "x\n5\",3\n" + long_lines + "end,1", (RECORD_MAX_BYTES >> 20) + 2},
  };
  for (const Case& c : cases) {
    window_ = std::make_shared<RecordingWindow>();
    std::string t = import_bytes(c.bytes);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), std::to_string(c.rows + 1)) << c.name;
    EXPECT_EQ(scalar("SELECT group_concat(ordinal, ' ') FROM (SELECT ordinal FROM " + t + " WHERE ordinal < 5)"),
              "1.0 3.0 4.0") << c.name;
    EXPECT_EQ(scalar("SELECT ordinal || '|' || col_1 || '|' || col_2 FROM " + t + " ORDER BY ordinal DESC"),
              std::to_string(c.rows + 2) + ".0|end|1") << c.name;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t + " WHERE col_2 <> '' OR length(col_1) > 1048576"), "1") << c.name;
    EXPECT_EQ(event_names().back(), "emit-open") << c.name;
  }
  // A record of RECORD_MAX_LINES lines still closes.
  std::string t = import_bytes("x\n\"" + many_lines.substr(0, many_lines.size() - 1) + "\",2\ny");
  EXPECT_EQ(rows(t, "ordinal, substr(col_1, 1, 6), col_2"),
            (Rows{{"1.0", "x", "<NULL>"}, {"2.0", "r0\nr1\n", "2"}, {std::to_string(RECORD_MAX_LINES + 2) + ".0", "y", ""}}));
}

// The line importer on its own: batches of 1000 lines and "emit-first".
class BatchTest : public CsvTest {
 protected:
  void SetUp() override {
    CsvTest::SetUp();
    std::string err;
    ASSERT_TRUE(create_sheet_table(*db_->share(), "T", &err)) << err;
    st_.table_name = "T";
    st_.shared_db = db_->share();
    st_.window = window_;
  }
  void TearDown() override {
    st_.shared_db.reset();
    CsvTest::TearDown();
  }
  void feed(const std::string& line, int times = 1) {
    std::string err;
    for (int i = 0; i < times; ++i) ASSERT_TRUE(import_line(&st_, line, "\n", &err)) << err;
  }
  std::string count() { return scalar("SELECT COUNT(*) FROM T"); }
  ImportState st_;
};

TEST_F(BatchTest, CommitsEveryThousandLinesAndSignalsTheFirst) {
  feed("a,1", 999);
  EXPECT_EQ(count(), "0");
  EXPECT_TRUE(window_->events().empty());
  feed("b,2");
  EXPECT_EQ(count(), "1000");
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-first"});
  EXPECT_EQ(window_->events()[0].payload, "null");
  feed("c", 1000);
  EXPECT_EQ(count(), "2000");
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-first"});
  feed("d");
  EXPECT_EQ(count(), "2000");
  EXPECT_TRUE(st_.pending_inserts.rows.size() == 1);
}

TEST_F(BatchTest, QuotedLineAtTheBatchEndDelaysTheCommit) {
  feed("a", 999);
  feed("\"open");
  abandon_record(&st_);  // as the reader does at the bound: line 1000 yields no row and commits nothing
  EXPECT_EQ(count(), "0");
  feed("b", 999);
  EXPECT_EQ(count(), "0");
  feed("c");
  EXPECT_EQ(count(), "1999");
  EXPECT_EQ(scalar("SELECT MAX(ordinal) FROM T"), "2000.0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM T WHERE ordinal = 1000"), "0");
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-first"});
}

TEST_F(BatchTest, RecordsAcrossABatchEndCommitAtTheirLastLine) {
  feed("a", 998);
  feed("\"x");  // lines 999 to 1001: one row of ordinal 999
  feed("y");
  EXPECT_EQ(count(), "0");
  feed("z\",2");
  EXPECT_EQ(count(), "999");
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-first"});
  EXPECT_EQ(scalar("SELECT ordinal || '|' || col_1 || '|' || col_2 FROM T WHERE id = 999"), "999.0|x\ny\nz|2");
  feed("b", 997);  // lines 1002 to 1998
  feed("\"2000");  // lines 1999 and 2000
  EXPECT_EQ(count(), "999");
  feed("\"");
  EXPECT_EQ(count(), "1997");
  feed("\"2001");  // a record from line 2001 commits nothing at 2000
  feed("\"");
  EXPECT_EQ(count(), "1997");
  EXPECT_EQ(st_.line_count, 2002u);
  EXPECT_EQ(scalar("SELECT group_concat(ordinal, ' ') FROM (SELECT ordinal FROM T WHERE ordinal > 1997)"),
            "1998.0 1999.0");
}

TEST_F(BatchTest, RowsQueuedBeforeAWideningKeepTheirColumnCount) {
  feed("a", 500);
  feed("a,b,c", 500);
  EXPECT_EQ(count(), "1000");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM T WHERE col_2 IS NULL AND col_3_real IS NULL"), "500");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM T WHERE col_3 = 'c'"), "500");
}

TEST_F(BatchTest, WideRowsSplitAtTheParameterLimit) {
  // 300 columns make 901 parameters a row: fewer rows fit one statement.
  std::string line;
  for (int k = 1; k <= 300; ++k) line += (k > 1 ? "," : "") + std::to_string(k);
  for (int i = 0; i < 1000; ++i) feed(i == 999 ? "last" : line);
  EXPECT_EQ(count(), "1000");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM T WHERE col_300 = '300' AND col_300_real = 300 AND ordinal = id"), "999");
  EXPECT_EQ(scalar("SELECT col_1 || '|' || col_2 || '|' || ordinal FROM T WHERE id = 1000"), "last||1000.0");
}

std::string lines(int n, bool final_break) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += std::to_string(i) + ",v" + std::to_string(i);
    if (i < n || final_break) s += "\n";
  }
  return s;
}

TEST_F(ImportTest, EventsOfWholeImports) {
  struct Case {
    int lines;
    bool final_break;
    std::vector<std::string> events;
    int rows;
  };
  const Case cases[] = {
      {999, false, {"emit-open"}, 999},
      {999, true, {"emit-open"}, 999},
      {1000, true, {"emit-first", "emit-open"}, 1000},
      {2500, true, {"emit-first", "emit-open"}, 2500},
  };
  std::string t;
  for (const Case& c : cases) {
    window_ = std::make_shared<RecordingWindow>();
    t = import_bytes(lines(c.lines, c.final_break));
    EXPECT_EQ(event_names(), c.events) << c.lines;
    EXPECT_EQ(window_->events().back().payload, "\"" + t + "\"");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), std::to_string(c.rows));
    EXPECT_EQ(scalar("SELECT MAX(ordinal) FROM " + t), std::to_string(c.rows) + ".0");
  }
  EXPECT_EQ(scalar("SELECT col_1 || '|' || col_2 FROM \"" + t + "\" ORDER BY ordinal DESC"), "2500|v2500");
}

TEST_F(ImportTest, MissingPathGetsTheBlankTemplate) {
  std::string p = path("new.csv");
  std::string t = open_file(p);
  wait_workers();
  EXPECT_EQ(read_file(p), ",,,,\n,,,,\n,,,,\n,,,,");
  EXPECT_EQ(rows(t, "ordinal, col_1, col_2, col_3, col_4, col_5"),
            (Rows{{"1.0", "", "", "", "", ""}, {"2.0", "", "", "", "", ""}, {"3.0", "", "", "", "", ""},
                  {"4.0", "", "", "", "", ""}}));
  EXPECT_EQ(event_names(), std::vector<std::string>{"emit-open"});
}

TEST_F(ImportTest, FailuresEndTheWorkerWithItsError) {
  // Each failure sends one "emit-error" naming the table, with the error.
  auto sent_error = [&](const std::string& table, const std::string& err) {
    std::vector<RecordedEvent> events = window_->events();
    window_ = std::make_shared<RecordingWindow>();
    return events.size() == 1 && events[0].name == "emit-error" &&
           events[0].payload == failure_payload("table", table, err);
  };
  // A folder and a path that cannot be created reaching the worker (the
  // command refuses both before it starts one).
  std::string err;
  const std::string t1 = "TfolderAB";
  EXPECT_FALSE(open_worker(window_, t1, dir_.string(), db_->share(), &err));
  EXPECT_TRUE(sent_error(t1, err));
  const std::string t2 = "TmissingB";
  EXPECT_FALSE(open_worker(window_, t2, path("no/such/folder.csv"), db_->share(), &err));
  EXPECT_EQ(err, "cannot create the file: No such file or directory");
  EXPECT_TRUE(sent_error(t2, err));
  EXPECT_EQ(table_columns(t1), (std::vector<std::string>{"id", "ordinal", "deleted_at"}));
  EXPECT_EQ(table_columns(t2), (std::vector<std::string>{"id", "ordinal", "deleted_at"}));
  EXPECT_FALSE(std::filesystem::exists(path("no")));

  // A table of that name already exists: CREATE TABLE fails.
  write_file(path("x.csv"), "a");
  EXPECT_FALSE(open_worker(window_, t1, path("x.csv"), db_->share(), &err));
  EXPECT_TRUE(err.starts_with("table \"" + t1 + "\" already exists")) << err;
  EXPECT_TRUE(sent_error(t1, err));

  // 1000 lines, then a line of 666 fields: refused before the table is
  // altered, with the limit in the text; the first batch stays and the
  // three column lists stay in step; "emit-error", no "emit-open".
  std::string wide;
  for (int i = 0; i < 666; ++i) wide += (i ? "," : "") + std::to_string(i);
  std::string t3 = import_bytes(lines(1000, true) + wide + "\nlast");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"emit-first", "emit-error"}));
  EXPECT_EQ(window_->events().back().payload, failure_payload("table", t3, too_many_columns_text(666)));
  EXPECT_NE(too_many_columns_text(666).find("665"), std::string::npos);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t3), "1000");
  EXPECT_EQ(table_columns(t3), (std::vector<std::string>{"id", "ordinal", "deleted_at", "col_1", "col_2", "col_1_real",
                                                         "col_2_real", "col_1_date", "col_2_date"}));
  // The lock is free and the engine goes on.
  CallResult info = call("invoke_info", "{\"table\":\"" + t3 + "\"}");
  EXPECT_TRUE(info.ok) << info.body;
  EXPECT_EQ(info.body.substr(0, 13), "{\"total\":1000");
}

// A field longer than SQLite's length limit (lowered here from its
// 1,000,000,000 bytes) was bound as NULL and the import reported success: it
// now ends the import with the line and the limit; the batch committed
// before it stays.
TEST_F(ImportTest, FieldOverTheLengthLimitEndsTheImport) {
  {
    DbLock hold = db_->lock();
    sqlite3_limit(hold.db(), SQLITE_LIMIT_LENGTH, 1000);
  }
  struct Case {
    std::string bytes;
    uint64_t line;
    std::string count;
  } cases[] = {
      {lines(1500, true) + "a," + std::string(2000, 'x') + "\n" + lines(10, false), 1501, "1000"},
      {std::string(1001, 'y'), 1, "0"},
      {"a\n\"" + std::string(600, 'z') + "\n" + std::string(600, 'z') + "\",b", 2, "0"},
  };
  for (const Case& c : cases) {
    window_ = std::make_shared<RecordingWindow>();
    std::string t = import_bytes(c.bytes);
    ASSERT_FALSE(window_->events().empty());
    EXPECT_EQ(window_->events().back().payload, failure_payload("table", t, field_too_long_text(c.line, 1000)));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), c.count) << c.line;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t + " WHERE col_1 IS NULL"), "0");
  }
}

// A window whose "emit-first" (sent while the file's first block is being
// read) changes the file on disk.
class ChangingWindow : public RecordingWindow {
 public:
  explicit ChangingWindow(std::function<void()> change) : change_(std::move(change)) {}
  void emit_event(std::string_view name, std::string payload) override {
    if (name == "emit-first") change_();
    RecordingWindow::emit_event(name, std::move(payload));
  }

 private:
  std::function<void()> change_;
};

// A file cut short, grown or rewritten while it is imported ends with the
// text that says so; the rows read stay.
TEST_F(ImportTest, FileChangedWhileItIsRead) {
  std::string bytes;
  for (int i = 1; i <= 30000; ++i) bytes += "v" + std::to_string(i) + "_6," + std::string(90, 'p') + "\n";
  const std::string file = path("changing.csv");
  const off_t middle = static_cast<off_t>(READ_CHUNK_BYTES + READ_CHUNK_BYTES / 2 + 3);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool changed;
  } cases[] = {
      {"nothing", [] {}, false},
      {"cut to 0 bytes", [&] { ASSERT_EQ(truncate(file.c_str(), 0), 0); }, true},
      {"cut in a line", [&] { ASSERT_EQ(truncate(file.c_str(), middle), 0); }, true},
      {"grown", [&] { std::ofstream(file, std::ios::app) << "more,rows\n"; }, true},
      {"rewritten in place",
       [&] {
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(bytes.size() - 2));
         f.put('q');
         f.close();
         struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    write_file(file, bytes);
    window_ = std::make_shared<ChangingWindow>(c.change);
    std::string t = open_file(file);
    wait_workers();
    std::vector<std::string> names = event_names();
    if (!c.changed) {
      EXPECT_EQ(names, (std::vector<std::string>{"emit-first", "emit-open"})) << c.what;
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), "30000");
      continue;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"emit-first", "emit-error"})) << c.what;
    EXPECT_EQ(window_->events().back().payload, failure_payload("table", t, FILE_CHANGED_TEXT)) << c.what;
    EXPECT_GE(std::stoi(scalar("SELECT COUNT(*) FROM " + t)), 1000) << c.what;
  }
}

TEST_F(ImportTest, OpenRefusesWhatIsNoReadableFile) {
  // A folder and a named pipe exist but cannot be imported, and no blank
  // template can be written into a missing folder or below a file: refused
  // before any sheet exists, no worker, no event.
  std::string fifo = path("pipe.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write_file(path("plain.csv"), "a\n");
  const std::pair<std::string, std::string> cases[] = {
      {dir_.string(), "cannot open the file: not a regular file"},
      {fifo, "cannot open the file: not a regular file"},
      {path("missing/new.csv"), "cannot create the file: No such file or directory"},
      {path("plain.csv") + "/new.csv", "cannot create the file: Not a directory"},
      // A NUL byte would make the system read the path up to it: plain.csv.
      {path("plain.csv") + std::string("\0junk", 5),
       "nul byte found in provided data at position: " + std::to_string(path("plain.csv").size())},
  };
  for (const auto& [p, error] : cases) {
    std::string file;
    json_string(&file, p);
    CallResult r = call("invoke_open", "{\"file\":" + file + "}");
    EXPECT_FALSE(r.ok) << p;
    EXPECT_EQ(r.body, error) << p;
  }
  wait_workers();
  EXPECT_TRUE(window_->events().empty());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'T%'"), "0");
}

std::string big_file(int n) {
  std::string s;
  s.reserve(n * 24);
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + ",2024-01-05,text " + std::to_string(i) + "\n";
  return s;
}

TEST_F(ImportTest, SheetRemovedOrRenamedDuringItsImport) {
  std::string other = import_bytes("keep,me\n");
  for (const char* how : {"remove", "rename"}) {
    window_ = std::make_shared<RecordingWindow>();
    write_file(path("big.csv"), big_file(400000));
    std::string t = open_file(path("big.csv"));
    ASSERT_TRUE(window_->wait_for("emit-first"));
    CallResult r = std::string(how) == "remove"
                       ? call("invoke_remove", "{\"table\":\"" + t + "\"}")
                       : call("invoke_table_name_change", "{\"old\":\"" + t + "\",\"new\":\"renamed\"}");
    ASSERT_TRUE(r.ok) << r.body;
    wait_workers();
    EXPECT_EQ(event_names(), (std::vector<std::string>{"emit-first", "emit-error"})) << how;
    EXPECT_TRUE(window_->events().back().payload.starts_with("{\"table\":\"" + t + "\",\"message\":\"no such table"))
        << window_->events().back().payload;
    if (std::string(how) == "rename") {
      int64_t n = std::stoll(scalar("SELECT COUNT(*) FROM renamed"));
      EXPECT_GT(n, 0);
      EXPECT_LT(n, 400001);
      EXPECT_EQ(n % 1000, 0);
      // The indexes of its columns are there, under the names they had.
      EXPECT_EQ(scalar("SELECT group_concat(sql, ' | ') FROM (SELECT sql FROM sqlite_master WHERE type = 'index' AND "
                       "tbl_name = 'renamed' AND name GLOB 'index_*' ORDER BY rowid)"),
                "CREATE INDEX \"index_" + t + "_col_1_real\" ON \"renamed\"(\"col_1_real\") | CREATE INDEX \"index_" + t +
                    "_col_2_real\" ON \"renamed\"(\"col_2_real\") | CREATE INDEX \"index_" + t +
                    "_col_3_real\" ON \"renamed\"(\"col_3_real\") | CREATE INDEX \"index_" + t +
                    "_col_1_date\" ON \"renamed\"(\"col_1_date\") | CREATE INDEX \"index_" + t +
                    "_col_2_date\" ON \"renamed\"(\"col_2_date\") | CREATE INDEX \"index_" + t +
                    "_col_3_date\" ON \"renamed\"(\"col_3_date\")");
    }
    CallResult info = call("invoke_info", "{\"table\":\"" + other + "\"}");
    EXPECT_EQ(info.body, "{\"total\":1,\"columns\":[\"col_1\",\"col_2\"]}") << how;
  }
}

TEST_F(ImportTest, ImportGoesOnAcrossTheDatabaseModeSwitch) {
  write_file(path("big.csv"), big_file(200000));
  std::string t = open_file(path("big.csv"));
  ASSERT_TRUE(window_->wait_for("emit-first"));
  std::string file;
  json_string(&file, path("work.db"));
  CallResult r = call("invoke_to_file_base", "{\"file\":" + file + "}");
  ASSERT_TRUE(r.ok) << r.body;
  wait_workers();
  EXPECT_EQ(event_names(), (std::vector<std::string>{"emit-first", "emit-open"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), "200000");
  EXPECT_EQ(scalar("SELECT SUM(col_1_real) FROM " + t), "20000100000.0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t + " WHERE col_2_date = 1704412800"), "200000");
}

TEST(ImportHost, OpenInfoSelectThroughTheHost) {
  auto dir = std::filesystem::temp_directory_path() / ("quor-host-open-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  write_file(dir / "a.csv", "x,\"1,5\"\n2024-01-05,\xE6\x97\xA5\n");
  HostProcess host;
  std::string file;
  json_string(&file, (dir / "a.csv").string());
  host.send(R"({"id":1,"cmd":"invoke_open","args":{"file":)" + file + "}}");
  // The worker may send its event before the answer is written.
  std::vector<std::string> seen;
  std::string event = host.until("emit-open", &seen);
  if (seen.size() < 2) seen.push_back(host.next());
  std::string answer = seen[0] == event ? seen[1] : seen[0];
  ASSERT_EQ(answer.substr(0, 13), R"({"id":1,"ok":)");
  std::string t = answer.substr(14, 9);
  EXPECT_EQ(event, R"({"event":"emit-open","payload":")" + t + "\"}");
  host.send(R"({"id":2,"cmd":"invoke_info","args":{"table":")" + t + "\"}}");
  EXPECT_EQ(host.next(), R"({"id":2,"ok":{"total":2,"columns":["col_1","col_2"]}})");
  host.send(R"({"id":3,"cmd":"invoke_select","args":{"table":")" + t +
            R"(","columns":["col_1","col_2"],"offset":0,"limit":10,"order":{},"filters":[]}})");
  EXPECT_EQ(host.next(),
            R"({"id":3,"ok":{"total":2,"data":[["x","1,5"],["2024-01-05","日"]],"ids":[1,2],)"
            R"("ordinals":[1.0,2.0],"matched":2}})");
  EXPECT_EQ(host.finish(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quor

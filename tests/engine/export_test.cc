// CSV export: the bytes written for every option, row windows and order,
// and the failures that end an export with "emit-error" in place of
// "emit-finish".
#include "csv_test_util.h"

namespace quor {
namespace {

const std::string BOM = "\xEF\xBB\xBF";
const std::string NIHON = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
const std::string NIHON_SJIS = "\x93\xFA\x96\x7B";
const std::string NIHON_EUC = "\xC6\xFC\xCB\xDC";

class ExportTest : public CsvTest {
 protected:
  void SetUp() override {
    CsvTest::SetUp();
    make_sheet("S", 2);
    // Sheet order: ids 1, 4, 2, 5; id 3 is deleted.
    sql("INSERT INTO S (ordinal, col_1, col_2) VALUES (1, 'x', NULL), (3, '1,5', 'q\"'), (2, 'del', 'del'), "
        "(2, '\xC3\xA9', '" + NIHON + "'), (3, 'a\"b', 'line\nbreak');");
    sql("UPDATE S SET deleted_at = 5 WHERE id = 3;");
  }

  struct Result {
    std::string bytes;
    bool finished = false;
    std::string error;  // the message of "emit-error"
  };

  // Runs invoke_export with the given members after filename; waits for the worker.
  Result run(const std::string& members, const std::string& file = "out.csv") {
    window_ = std::make_shared<RecordingWindow>();
    std::string name;
    json_string(&name, path(file));
    CallResult r = call("invoke_export", "{\"filename\":" + name + "," + members + "}");
    EXPECT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.body, "null");
    wait_workers();
    Result out;
    out.bytes = read_file(path(file));
    // Exactly one event: "emit-finish", or "emit-error" with the path.
    std::vector<std::string> names = event_names();
    EXPECT_EQ(names.size(), 1u) << members;
    out.finished = names == std::vector<std::string>{"emit-finish"};
    if (out.finished) {
      EXPECT_EQ(window_->events()[0].payload, "null");
    } else if (names == std::vector<std::string>{"emit-error"}) {
      const std::string payload = window_->events()[0].payload;
      const std::string head = "{\"path\":" + name + ",\"message\":\"";
      EXPECT_TRUE(payload.starts_with(head)) << payload;
      if (payload.starts_with(head)) out.error = payload.substr(head.size(), payload.size() - head.size() - 2);
    }
    return out;
  }
};

const char COLS[] = R"("table":"S","columns":["col_1","col_2"],)";

TEST_F(ExportTest, BytesForEveryOption) {
  struct Case {
    std::string members;
    std::string bytes;
  };
  const std::string all = std::string(COLS) + R"("limit":0,"offset":0,)";
  const Case cases[] = {
      {all + R"("all":true)",
       BOM + "\"x\",\"\"\r\n\"\xC3\xA9\",\"" + NIHON + "\"\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {all + R"("quoteAll":false,"bom":false,"lineEnding":"\\n")",
       "x,\n\xC3\xA9," + NIHON + "\n\"1,5\",\"q\"\"\"\n\"a\"\"b\",\"line\nbreak\"\n"},
      {all + R"("quoteAll":null,"bom":null,"lineEnding":null,"encoding":null,"all":null)",
       BOM + "\"x\",\"\"\r\n\"\xC3\xA9\",\"" + NIHON + "\"\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {all + R"("encoding":"Shift-JIS","quoteAll":false,"lineEnding":"\\r")",
       "x,\r&#233;," + NIHON_SJIS + "\r\"1,5\",\"q\"\"\"\r\"a\"\"b\",\"line\nbreak\"\r"},
      {all + R"("encoding":"EUC-JP","bom":true)",
       "\"x\",\"\"\r\n\"&#233;\",\"" + NIHON_EUC + "\"\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {all + R"("encoding":"utf-8","quoteAll":false)", BOM + "x,\r\n\xC3\xA9," + NIHON + "\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {all + R"("encoding":"Shift_JIS","quoteAll":false)", "x,\r\n\xC3\xA9," + NIHON + "\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {all + R"("encoding":"shift-jis","quoteAll":false,"lineEnding":"\n")",
       "x,\r\n\xC3\xA9," + NIHON + "\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {all + R"("encoding":"UTF8","quoteAll":false,"lineEnding":"\\r\\n")",
       "x,\r\n\xC3\xA9," + NIHON + "\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      // Row windows: offset and limit count live rows in sheet order.
      {std::string(COLS) + R"("limit":2,"offset":1,"quoteAll":false,"bom":false)", "\xC3\xA9," + NIHON + "\r\n\"1,5\",\"q\"\"\"\r\n"},
      {std::string(COLS) + R"("limit":5,"offset":10,"all":true,"quoteAll":false,"bom":false)",
       "x,\r\n\xC3\xA9," + NIHON + "\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {std::string(COLS) + R"("limit":0,"offset":10,"all":false,"quoteAll":false,"bom":false)",
       "x,\r\n\xC3\xA9," + NIHON + "\r\n\"1,5\",\"q\"\"\"\r\n\"a\"\"b\",\"line\nbreak\"\r\n"},
      {std::string(COLS) + R"("limit":3,"offset":4)", BOM},
      {std::string(COLS) + R"("limit":1,"offset":3,"quoteAll":false)", BOM + "\"a\"\"b\",\"line\nbreak\"\r\n"},
      // Columns: any order and letter case, repeated, or none.
      {R"("table":"S","columns":["COL_2","col_1","Col_2"],"limit":1,"offset":0,"bom":false)",
       "\"\",\"x\",\"\"\r\n"},
      {R"("table":"S","columns":[],"limit":0,"offset":0,"bom":false,"lineEnding":"\\n")", "\n\n\n\n"},
  };
  for (const Case& c : cases) {
    Result r = run(c.members);
    EXPECT_TRUE(r.finished) << c.members;
    EXPECT_EQ(r.bytes, c.bytes) << c.members;
  }
}

TEST_F(ExportTest, QuotingOffQuotesOnlyTheValuesThatNeedIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"a,b", "\"a,b\""},
      {"\"", "\"\"\"\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\rb", "\"a\rb\""},
      {"a\nb", "\"a\nb\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"", ""},
      {" a\tb ", " a\tb "},
      {"x'y", "x'y"},
      {NIHON, NIHON_SJIS},
      {NIHON + ",", "\"" + NIHON_SJIS + ",\""},
  };
  for (const auto& [value, bytes] : cases) {
    sql("DELETE FROM S;");
    sql("INSERT INTO S (ordinal, col_1) VALUES (1, " + sql_text(value) + ");");
    Result r = run(R"("table":"S","columns":["col_1"],"limit":0,"offset":0,"quoteAll":false,"encoding":"Shift-JIS")");
    EXPECT_EQ(r.bytes, bytes + "\r\n") << value;
  }
}

TEST_F(ExportTest, SheetWithoutLiveRows) {
  sql("UPDATE S SET deleted_at = 1;");
  Result r = run(std::string(COLS) + R"("limit":0,"offset":0)");
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.bytes, BOM);
  r = run(std::string(COLS) + R"("limit":0,"offset":0,"encoding":"EUC-JP")");
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.bytes, "");
}

TEST_F(ExportTest, FailuresSendTheirErrorInPlaceOfEmitFinish) {
  // The table does not exist: the file is made (with its mark) before the query fails.
  Result r = run(R"("table":"nope","columns":[],"limit":0,"offset":0)");
  EXPECT_FALSE(r.finished);
  EXPECT_TRUE(r.error.starts_with("no such table: nope")) << r.error;
  EXPECT_EQ(r.bytes, BOM);
  // A folder that does not exist: nothing is written.
  r = run(std::string(COLS) + R"("limit":0,"offset":0)", "no/such/out.csv");
  EXPECT_EQ(r.error, "cannot create the file: No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path("no")));
  // A full disk.
  window_ = std::make_shared<RecordingWindow>();
  CallResult full = call("invoke_export", std::string(R"({"filename":"/dev/full",)") + COLS + R"("limit":0,"offset":0})");
  ASSERT_TRUE(full.ok) << full.body;
  wait_workers();
  ASSERT_EQ(event_names(), std::vector<std::string>{"emit-error"});
  EXPECT_EQ(window_->events()[0].payload, failure_payload("path", "/dev/full", "cannot write the file: No space left on device"));
  // A name that is not a result column ends the export at that value.
  r = run(R"("table":"S","columns":["col_1","nope"],"limit":0,"offset":0,"quoteAll":false)");
  EXPECT_EQ(r.error, "Invalid column name: nope");
  EXPECT_EQ(r.bytes, BOM + "x");
  // A value that is not text: the id and ordinal columns, a BLOB in col_2.
  for (const char* col : {"id", "ordinal"}) {
    r = run(std::string(R"("table":"S","columns":[")") + col + R"("],"limit":0,"offset":0)");
    EXPECT_FALSE(r.finished) << col;
    EXPECT_FALSE(r.error.empty()) << col;
  }
  sql("UPDATE S SET col_2 = X'41' WHERE id = 4;");
  r = run(std::string(COLS) + R"("limit":0,"offset":0,"bom":false,"quoteAll":false)");
  EXPECT_FALSE(r.finished);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.bytes, "x,\r\n\xC3\xA9");
  // TEXT that is not valid UTF-8 fails like the page query's reader.
  sql("UPDATE S SET col_2 = CAST(X'FF' AS TEXT) WHERE id = 4;");
  r = run(std::string(COLS) + R"("limit":0,"offset":0,"bom":false)");
  EXPECT_FALSE(r.finished);
  EXPECT_FALSE(r.error.empty());
  // The lock was released each time.
  EXPECT_TRUE(call("invoke_info", R"({"table":"S"})").ok);
}

TEST_F(ExportTest, RowsBeyondOneWriteBlock) {
  sql("DELETE FROM S;");
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
      "INSERT INTO S (ordinal, col_1, col_2) SELECT i, printf('%d', i), printf('%040d', i) FROM n;");
  Result r = run(std::string(COLS) + R"("limit":0,"offset":0,"bom":false,"quoteAll":false,"lineEnding":"\\n")");
  ASSERT_TRUE(r.finished);
  std::string want;
  for (int i = 1; i <= 60000; ++i) {
    char line[64];
    snprintf(line, sizeof line, "%d,%040d\n", i, i);
    want += line;
  }
  EXPECT_EQ(r.bytes.size(), want.size());
  EXPECT_TRUE(r.bytes == want);
}

TEST(ExportHost, ImportThenExportThroughTheHost) {
  auto dir = std::filesystem::temp_directory_path() / ("quor-host-export-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  write_file(dir / "in.csv", "\x93\xFA\x96\x7B,\"a,b\"\r\n1,\"q\"\"\"\r\n");  // Shift_JIS
  HostProcess host;
  std::string in, out;
  json_string(&in, (dir / "in.csv").string());
  json_string(&out, (dir / "out.csv").string());
  host.send(R"({"id":1,"cmd":"invoke_open","args":{"file":)" + in + "}}");
  std::vector<std::string> seen;
  std::string event = host.until("emit-open", &seen);
  std::string t = event.substr(event.size() - 11, 9);
  host.send(R"({"id":2,"cmd":"invoke_export","args":{"filename":)" + out + R"(,"table":")" + t +
            R"(","columns":["col_1","col_2"],"limit":1000,"offset":0,"encoding":"Shift-JIS","lineEnding":"\\n",)"
            R"("quoteAll":true,"bom":true,"all":true}})");
  seen.clear();
  host.until("emit-finish", &seen);
  std::vector<std::string> rest;
  EXPECT_EQ(host.finish(&rest), 0);
  seen.insert(seen.end(), rest.begin(), rest.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), R"({"id":2,"ok":null})"), seen.end());
  EXPECT_EQ(read_file(dir / "out.csv"), "\"\x93\xFA\x96\x7B\",\"a,b\"\n\"1\",\"q\"\"\"\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quor

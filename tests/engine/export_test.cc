// CSV export: the bytes written for every option, row windows and order,
// and the failures that end an export with "emit-error" in place of
// "emit-finish" and leave the file it would replace as it was.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>

#include "csv_test_util.h"
#include "worker_texts.h"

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

  // The names in the scratch folder, sorted.
  std::vector<std::string> folder_files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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

// Every failure leaves the file it would replace as it was (here 14,000
// bytes), removes what it had written and sends its error.
TEST_F(ExportTest, FailuresSendTheirErrorInPlaceOfEmitFinish) {
  const std::string old(14000, 'o');
  write_file(path("out.csv"), old);
  // The table does not exist.
  Result r = run(R"("table":"nope","columns":[],"limit":0,"offset":0)");
  EXPECT_FALSE(r.finished);
  EXPECT_TRUE(r.error.starts_with("no such table: nope")) << r.error;
  EXPECT_EQ(r.bytes, old);
  EXPECT_EQ(folder_files(), std::vector<std::string>{"out.csv"});
  // A folder that does not exist: nothing is written.
  r = run(std::string(COLS) + R"("limit":0,"offset":0)", "no/such/out.csv");
  EXPECT_EQ(r.error, "cannot create the file: No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path("no")));
  // A full disk: a device is written in place.
  window_ = std::make_shared<RecordingWindow>();
  CallResult full = call("invoke_export", std::string(R"({"filename":"/dev/full",)") + COLS + R"("limit":0,"offset":0})");
  ASSERT_TRUE(full.ok) << full.body;
  wait_workers();
  ASSERT_EQ(event_names(), std::vector<std::string>{"emit-error"});
  EXPECT_EQ(window_->events()[0].payload, failure_payload("path", "/dev/full", "cannot write the file: No space left on device"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  // A name that is not a result column ends the export at that value.
  r = run(R"("table":"S","columns":["col_1","nope"],"limit":0,"offset":0,"quoteAll":false)");
  EXPECT_EQ(r.error, "Invalid column name: nope");
  EXPECT_EQ(r.bytes, old);
  // A value that is not text: the id and ordinal columns, a BLOB in col_2.
  for (const char* col : {"id", "ordinal"}) {
    r = run(std::string(R"("table":"S","columns":[")") + col + R"("],"limit":0,"offset":0)");
    EXPECT_FALSE(r.finished) << col;
    EXPECT_FALSE(r.error.empty()) << col;
    EXPECT_EQ(r.bytes, old) << col;
  }
  sql("UPDATE S SET col_2 = X'41' WHERE id = 4;");
  r = run(std::string(COLS) + R"("limit":0,"offset":0,"bom":false,"quoteAll":false)");
  EXPECT_FALSE(r.finished);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.bytes, old);
  // TEXT that is not valid UTF-8 fails like the page query's reader.
  sql("UPDATE S SET col_2 = CAST(X'FF' AS TEXT) WHERE id = 4;");
  r = run(std::string(COLS) + R"("limit":0,"offset":0,"bom":false)");
  EXPECT_FALSE(r.finished);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.bytes, old);
  EXPECT_EQ(folder_files(), std::vector<std::string>{"out.csv"});
  // The lock was released each time.
  EXPECT_TRUE(call("invoke_info", R"({"table":"S"})").ok);
}

// A disk that fills up in the middle of the rows (a file-size limit here).
TEST_F(ExportTest, DiskFullInTheMiddleKeepsTheOldFile) {
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "INSERT INTO S (ordinal, col_1, col_2) SELECT 10 + i, printf('%040d', i), 'x' FROM n;");
  const std::string old(14000, 'o');
  write_file(path("out.csv"), old);
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 1 << 20;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Result r = run(std::string(COLS) + R"("limit":0,"offset":0)");
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.error, "cannot write the file: File too large");
  EXPECT_EQ(r.bytes, old);
  EXPECT_EQ(folder_files(), std::vector<std::string>{"out.csv"});
}

// The replaced file keeps its permission bits; a symbolic link stays a link
// and the file it names (through a chain, or not yet there) gets the rows.
TEST_F(ExportTest, ReplacedFileKeepsItsModeAndItsLinks) {
  const std::string members = std::string(COLS) + R"("limit":1,"offset":0,"bom":false,"quoteAll":false)";
  write_file(path("kept.csv"), "old");
  ASSERT_EQ(chmod(path("kept.csv").c_str(), 0640), 0);
  Result r = run(members, "kept.csv");
  ASSERT_TRUE(r.finished) << r.error;
  EXPECT_EQ(r.bytes, "x,\r\n");
  struct stat info;
  ASSERT_EQ(stat(path("kept.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // link name -> what it names
    std::string file;                                        // the file that gets the rows
  } cases[] = {
      {{{"l1.csv", "real1.csv"}}, "real1.csv"},
      {{{"l2.csv", "l2b.csv"}, {"l2b.csv", path("real2.csv")}}, "real2.csv"},
      {{{"l3.csv", "missing3.csv"}}, "missing3.csv"},
  };
  write_file(path("real1.csv"), "old");
  write_file(path("real2.csv"), "old");
  for (const Case& c : cases) {
    for (const auto& [link, to] : c.links) std::filesystem::create_symlink(to, path(link));
    r = run(members, c.links[0].first);
    EXPECT_TRUE(r.finished) << c.file << ": " << r.error;
    for (const auto& link : c.links) EXPECT_TRUE(std::filesystem::is_symlink(path(link.first))) << link.first;
    EXPECT_EQ(read_file(path(c.file)), "x,\r\n") << c.file;
  }
}

// In file mode the working database file and its companions are refused,
// by device and inode, before anything is written: the database stays whole.
TEST_F(ExportTest, ExportOntoTheDatabaseFileIsRefused) {
  std::string err;
  ASSERT_TRUE(invoke_to_file_base(*db_, path("work.db"), &err)) << err;
  const std::string members = std::string(COLS) + R"("limit":0,"offset":0)";
  auto refused = [&](const std::string& name) {
    Result r = run(members, name);
    EXPECT_FALSE(r.finished) << name;
    EXPECT_EQ(r.error, EXPORT_ONTO_DATABASE_TEXT) << name;
    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok") << name;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM S"), "5") << name;
  };
  // A rollback journal: no sheet has been made since the switch.
  refused("work.db");
  // Write-ahead logging after an import: the log and its shared memory too,
  // and the database by other names.
  import_bytes("a,b\n");
  ASSERT_EQ(scalar("PRAGMA journal_mode"), "wal");
  std::filesystem::create_hard_link(path("work.db"), path("hard.db"));
  std::filesystem::create_symlink(path("work.db"), path("soft.db"));
  for (const char* name : {"work.db", "work.db-wal", "work.db-shm", "hard.db", "soft.db"}) refused(name);
  CallResult page = call("invoke_select", R"({"table":"S","columns":["col_1"],"offset":0,"limit":0,"order":{},"filters":[]})");
  EXPECT_TRUE(page.ok) << page.body;
  EXPECT_TRUE(run(members, "other.csv").finished);
}

// A NUL byte in the path would make the system read another one: refused
// with the mode switch's text, before anything starts.
TEST_F(ExportTest, NulInThePathIsRefused) {
  write_file(path("important.csv"), "keep");
  std::string name;
  json_string(&name, path("important.csv") + std::string("\0.new", 5));
  CallResult r = call("invoke_export", "{\"filename\":" + name + "," + COLS + R"("limit":0,"offset":0})");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "nul byte found in provided data at position: " + std::to_string(path("important.csv").size()));
  wait_workers();
  EXPECT_TRUE(event_names().empty());
  EXPECT_EQ(read_file(path("important.csv")), "keep");
}

// Limits and offsets at 2^63 and above follow the one rule of the page query.
TEST_F(ExportTest, LimitsAndOffsetsUpToTwoToTheSixtyFour) {
  const std::string max = std::to_string(UINT64_MAX), half = std::to_string(uint64_t{1} << 63);
  struct Case {
    std::string limit, offset;
    std::string bytes;
  } cases[] = {
      {half, "0", "x\n\xC3\xA9\n\"1,5\"\n\"a\"\"b\"\n"},
      {max, "2", "\"1,5\"\n\"a\"\"b\"\n"},
      {"1", max, ""},
      {max, max, ""},
      {half, half, ""},
      {"2", "3", "\"a\"\"b\"\n"},
  };
  for (const Case& c : cases) {
    Result r = run(R"("table":"S","columns":["col_1"],"limit":)" + c.limit + R"(,"offset":)" + c.offset +
                   R"(,"bom":false,"quoteAll":false,"lineEnding":"\\n")");
    EXPECT_TRUE(r.finished) << c.limit << " " << c.offset << ": " << r.error;
    EXPECT_EQ(r.bytes, c.bytes) << c.limit << " " << c.offset;
  }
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

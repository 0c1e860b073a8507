// Command names, argument decoding and its rejection texts.
#include "engine_fixture.h"

namespace quor {
namespace {

using DispatchTest = EngineTest;

// Names must match exactly: a different case, a trailing space, a prefix or an empty name all give
// a call that is neither handled nor answered.
TEST_F(DispatchTest, UnknownNamesAreNotHandled) {
  for (const char* name : {"Invoke_info", "invoke_info ", "invoke", ""}) {
    CallResult r = call(name, "{}");
    EXPECT_FALSE(r.handled) << name;
    EXPECT_FALSE(r.answered) << name;
  }
  // The name is inserted verbatim, so its trailing space shows as a double space in the message.
  EXPECT_EQ(command_not_found_text("invoke_info "), "Command invoke_info  not found");
}

// The command and its JSON args to decode, and the exact error text decoding must answer.
struct DecodeCase {
  const char* command;
  const char* args;
  const char* error;
};

TEST_F(DispatchTest, DecodingErrorTexts) {
  // The text takes the form "invalid args `key` for command `name`: reason". A non-object such as
  // [1] counts as every key missing. Keys are checked in a fixed order, and the first bad one is
  // named. A negative number is an "invalid value". A fraction, even 5.0, is an "invalid type:
  // floating point". record must fit u32, so 4294967296 fails. A filter must be a 3-element array
  // or an object with no duplicate and no missing field.
  const DecodeCase cases[] = {
      {"invoke_info", "{}", "invalid args `table` for command `invoke_info`: command invoke_info missing required key table"},
      {"invoke_info", "[1]", "invalid args `table` for command `invoke_info`: command invoke_info missing required key table"},
      {"invoke_info", "{\"table\":null}", "invalid args `table` for command `invoke_info`: invalid type: null, expected a string"},
      {"invoke_info", "{\"table\":5}", "invalid args `table` for command `invoke_info`: invalid type: integer `5`, expected a string"},
      {"invoke_update", "{\"list\":[]}", "invalid args `table` for command `invoke_update`: command invoke_update missing required key table"},
      {"invoke_update", "{\"table\":\"t\",\"list\":\"x\"}", "invalid args `list` for command `invoke_update`: invalid type: string \"x\", expected a sequence"},
      {"invoke_update", "{\"table\":\"t\",\"list\":[\"a\",1]}", "invalid args `list` for command `invoke_update`: invalid type: integer `1`, expected a string"},
      // The first wrong key in table order is named.
      {"invoke_select", "{\"table\":1,\"columns\":2}", "invalid args `table` for command `invoke_select`: invalid type: integer `1`, expected a string"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":-1,\"order\":{},\"filters\":[]}",
       "invalid args `limit` for command `invoke_select`: invalid value: integer `-1`, expected u64"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":10.5,\"order\":{},\"filters\":[]}",
       "invalid args `limit` for command `invoke_select`: invalid type: floating point `10.5`, expected u64"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":5.0,\"limit\":1,\"order\":{},\"filters\":[]}",
       "invalid args `offset` for command `invoke_select`: invalid type: floating point `5.0`, expected u64"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":[],\"filters\":[]}",
       "invalid args `order` for command `invoke_select`: invalid type: sequence, expected a map"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":{\"a\":1},\"filters\":[]}",
       "invalid args `order` for command `invoke_select`: invalid type: integer `1`, expected a string"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":{}}",
       "invalid args `filters` for command `invoke_select`: invalid type: map, expected a sequence"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":[[\"a\",\"=\"]]}",
       "invalid args `filters` for command `invoke_select`: invalid length 2, expected struct Filter with 3 elements"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":[[\"a\",\"=\",\"1\",\"x\"]]}",
       "invalid args `filters` for command `invoke_select`: invalid length 4, expected fewer elements in array"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":[\"a\"]}",
       "invalid args `filters` for command `invoke_select`: invalid type: string \"a\", expected struct Filter"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":[{\"column\":\"a\",\"column\":\"b\",\"operator\":\"=\",\"value\":\"1\"}]}",
       "invalid args `filters` for command `invoke_select`: duplicate field `column`"},
      {"invoke_select", "{\"table\":\"t\",\"columns\":[],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":[{\"value\":\"1\",\"column\":\"a\"}]}",
       "invalid args `filters` for command `invoke_select`: missing field `operator`"},
      {"invoke_create_sheet", "{\"column\":2,\"record\":4294967296}",
       "invalid args `record` for command `invoke_create_sheet`: invalid value: integer `4294967296`, expected u32"},
      {"invoke_create_sheet", "{\"column\":2,\"record\":1.5}",
       "invalid args `record` for command `invoke_create_sheet`: invalid type: floating point `1.5`, expected u32"},
      {"invoke_export", "{\"filename\":\"f\",\"table\":\"t\",\"columns\":[],\"limit\":-2,\"offset\":0}",
       "invalid args `limit` for command `invoke_export`: invalid value: integer `-2`, expected usize"},
      {"invoke_export", "{\"filename\":\"f\",\"table\":\"t\",\"columns\":[],\"limit\":1,\"offset\":0,\"bom\":\"yes\"}",
       "invalid args `bom` for command `invoke_export`: invalid type: string \"yes\", expected a boolean"},
      {"invoke_export", "{\"filename\":\"f\",\"table\":\"t\",\"columns\":[],\"limit\":1,\"offset\":0,\"encoding\":3}",
       "invalid args `encoding` for command `invoke_export`: invalid type: integer `3`, expected a string"},
      {"invoke_table_name_change", "{\"old\":\"a\"}",
       "invalid args `new` for command `invoke_table_name_change`: command invoke_table_name_change missing required key new"},
  };
  // Every case must be handled, must fail, and must answer exactly its error text.
  for (const DecodeCase& c : cases) {
    CallResult r = call(c.command, c.args);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.ok) << c.args;
    EXPECT_EQ(r.body, c.error) << c.args;
  }
}

TEST_F(DispatchTest, BytesPayload) {
  // The third argument marks the call as a bytes payload. A required key cannot be read from one,
  // so decoding fails on the first key, table.
  CallResult r = call("invoke_info", "", true);
  EXPECT_EQ(r.body, "invalid args `table` for command `invoke_info`: command invoke_info expected a value for key "
                    "table but the IPC call used a bytes payload");
}

TEST_F(DispatchTest, UpdateWithoutTableRunsNothing) {
  sql("CREATE TABLE x (a)");
  // A missing table fails decoding before the body runs. The count of zero below proves the listed
  // INSERT never executed.
  CallResult r = call("invoke_update", "{\"list\":[\"INSERT INTO x VALUES (1)\"]}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM x"), "0");
}

TEST_F(DispatchTest, FilterFormsDecodeAlike) {
  make_sheet("T", 1);
  sql("INSERT INTO T (ordinal, col_1) VALUES (1, 'a'), (2, 'b')");
  const char* base = "{\"table\":\"T\",\"columns\":[\"col_1\"],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":";
  // The same filter in array form [column, operator, value] and as an object with its keys in
  // another order must decode alike. The unknown key "extra" is ignored.
  CallResult as_array = call("invoke_select", std::string(base) + "[[\"col_1\",\"=\",\"'b'\"]]}");
  CallResult as_object =
      call("invoke_select", std::string(base) + "[{\"value\":\"'b'\",\"extra\":7,\"operator\":\"=\",\"column\":\"col_1\"}]}");
  ASSERT_TRUE(as_array.ok) << as_array.body;
  EXPECT_EQ(as_array.body, as_object.body);
  // total counts all 2 rows and matched counts the 1 row with col_1 = 'b', which has id 2 and
  // ordinal 2.0.
  EXPECT_EQ(as_array.body, "{\"total\":2,\"data\":[[\"b\"]],\"ids\":[2],\"ordinals\":[2.0],\"matched\":1}");
}

TEST_F(DispatchTest, OptionalKeysAbsentOrNull) {
  // Unknown keys are ignored and null counts as not given; decoding passes
  // and the command body answers.
  CallResult r = call("invoke_export", "{\"filename\":\"/nonexistent-dir/x.csv\",\"table\":\"t\",\"columns\":[],"
                                       "\"limit\":0,\"offset\":0,\"bom\":null,\"all\":null,\"other\":[1]}");
  // The call is answered, and its body has no decoding text. Any failure comes from the export
  // itself, such as the missing folder.
  EXPECT_TRUE(r.answered);
  EXPECT_EQ(r.body.find("invalid args"), std::string::npos) << r.body;
}

TEST_F(DispatchTest, InitAnswersTheFileArguments) {
  // With no file arguments, invoke_init fails with its fixed message.
  CallResult none = call("invoke_init", "{}");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.body, "引数にファイルパスを指定してください");
  ctx_.file_args = {"/no/such/file.csv", "not a path \"x\""};
  // The args "null" are accepted. The file arguments come back as a JSON string array in order,
  // quotes escaped, whether or not the paths exist.
  CallResult two = call("invoke_init", "null");
  EXPECT_TRUE(two.ok);
  EXPECT_EQ(two.body, "[\"/no/such/file.csv\",\"not a path \\\"x\\\"\"]");
}

}  // namespace
}  // namespace quor

// Decoding a command's JSON arguments by key, with the rejection texts the
// page receives: "invalid args `KEY` for command `NAME`: REASON".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rapidjson/document.h"
#include "records.h"

namespace quor {

class ArgReader {
 public:
  // args_json must be valid JSON text. A value that is not an object makes
  // every required key absent.
  ArgReader(std::string_view command, std::string_view args_json, bool args_are_bytes);

  bool text(const char* key, std::string* out);
  bool texts(const char* key, std::vector<std::string>* out);
  // type_name is the expected type as the error text names it ("u64", "usize").
  bool u64(const char* key, const char* type_name, uint64_t* out);
  bool u32(const char* key, uint32_t* out);
  bool text_map(const char* key, std::vector<std::pair<std::string, std::string>>* out);
  bool filters(const char* key, std::vector<Filter>* out);
  bool opt_text(const char* key, std::optional<std::string>* out);
  bool opt_bool(const char* key, std::optional<bool>* out);

  const std::string& error() const { return error_; }

 private:
  const rapidjson::Value* find(const char* key) const;
  const rapidjson::Value* required(const char* key);
  bool fail(const char* key, const std::string& reason);

  std::string command_;
  bool bytes_;
  rapidjson::Document doc_;
  std::string error_;
};

}  // namespace quor

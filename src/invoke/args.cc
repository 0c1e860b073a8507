/*
 * Reads one command's arguments, one key per call, from a JSON object parsed once in the
 * constructor. A missing key or a value of the wrong kind becomes a stored message for the caller.
 * Each reader gets its value through required, or through find for optional keys, then checks the
 * JSON type. On a failure it returns false through fail, which puts the key and command in front
 * of the reason. When the arguments are a bytes payload nothing is parsed, and every key counts as
 * missing.
 */
#include "args.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "json_out.h"

namespace quor {

// How a mismatched value is described after "invalid type: ".
static std::string describe(const rapidjson::Value& v) {
  // Uint64 is tried before Int64, so a non-negative integer prints as unsigned and only a negative
  // one reaches the second test; any number left over is a double.
  if (v.IsNull()) return "null";
  if (v.IsBool()) return v.GetBool() ? "boolean `true`" : "boolean `false`";
  if (v.IsUint64()) return "integer `" + std::to_string(v.GetUint64()) + "`";
  if (v.IsInt64()) return "integer `" + std::to_string(v.GetInt64()) + "`";
  if (v.IsNumber()) {
    std::string s;
    json_double(&s, v.GetDouble());
    return "floating point `" + s + "`";
  }
  if (v.IsString()) {
    std::string s = "string ";
    json_string(&s, std::string_view(v.GetString(), v.GetStringLength()));
    return s;
  }
  if (v.IsArray()) return "sequence";
  return "map";
}

static std::string invalid_type(const rapidjson::Value& v, const char* expected) {
  return "invalid type: " + describe(v) + ", expected " + expected;
}

static std::string str(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// A parse failure stays recorded in doc_; find then returns null, so every key reads as missing.
ArgReader::ArgReader(std::string_view command, std::string_view args_json, bool args_are_bytes)
    : command_(command), bytes_(args_are_bytes) {
  if (!bytes_) doc_.Parse(args_json.data(), args_json.size());
}

bool ArgReader::fail(const char* key, const std::string& reason) {
  error_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason;
  return false;
}

const rapidjson::Value* ArgReader::find(const char* key) const {
  if (bytes_ || doc_.HasParseError() || !doc_.IsObject()) return nullptr;
  const rapidjson::Value* found = nullptr;  // a key given twice counts with its last value
  for (auto m = doc_.MemberBegin(); m != doc_.MemberEnd(); ++m) {
    // Lengths are compared first, so a key "ab" does not match a member named "abc".
    if (m->name.GetStringLength() == strlen(key) && memcmp(m->name.GetString(), key, strlen(key)) == 0) {
      found = &m->value;
    }
  }
  return found;
}

const rapidjson::Value* ArgReader::required(const char* key) {
  if (bytes_) {
    fail(key, "command " + command_ + " expected a value for key " + key + " but the IPC call used a bytes payload");
    return nullptr;
  }
  const rapidjson::Value* v = find(key);
  if (!v) fail(key, "command " + command_ + " missing required key " + key);
  return v;
}

bool ArgReader::text(const char* key, std::string* out) {
  const rapidjson::Value* v = required(key);
  if (!v) return false;
  if (!v->IsString()) return fail(key, invalid_type(*v, "a string"));
  *out = str(*v);
  return true;
}

bool ArgReader::texts(const char* key, std::vector<std::string>* out) {
  const rapidjson::Value* v = required(key);
  if (!v) return false;
  if (!v->IsArray()) return fail(key, invalid_type(*v, "a sequence"));
  out->clear();
  out->reserve(v->Size());
  for (const auto& e : v->GetArray()) {
    if (!e.IsString()) return fail(key, invalid_type(e, "a string"));
    out->push_back(str(e));
  }
  return true;
}

bool ArgReader::u64(const char* key, const char* type_name, uint64_t* out) {
  const rapidjson::Value* v = required(key);
  if (!v) return false;
  if (v->IsUint64()) {
    *out = v->GetUint64();
    return true;
  }
  // A negative integer is an "invalid value", not an "invalid type": -1 gives "invalid value:
  // integer `-1`, expected " plus type_name, while 2.5 gives "invalid type: floating point …".
  if (v->IsInt64()) return fail(key, "invalid value: " + describe(*v) + ", expected " + type_name);
  return fail(key, invalid_type(*v, type_name));
}

bool ArgReader::u32(const char* key, uint32_t* out) {
  const rapidjson::Value* v = required(key);
  if (!v) return false;
  if (v->IsUint()) {
    *out = v->GetUint();
    return true;
  }
  // IsUint holds only up to 4294967295, so 4294967296 is an integer that does not fit and gets
  // "invalid value".
  if (v->IsInt64() || v->IsUint64()) return fail(key, "invalid value: " + describe(*v) + ", expected u32");
  return fail(key, invalid_type(*v, "u32"));
}

bool ArgReader::text_map(const char* key, std::vector<std::pair<std::string, std::string>>* out) {
  const rapidjson::Value* v = required(key);
  if (!v) return false;
  if (!v->IsObject()) return fail(key, invalid_type(*v, "a map"));
  out->clear();
  // A name given twice keeps its first position with its last value. The first non-string value
  // stops the read and leaves out partly filled.
  for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m) {
    if (!m->value.IsString()) return fail(key, invalid_type(m->value, "a string"));
    std::string name = str(m->name);
    bool replaced = false;
    for (auto& entry : *out) {
      if (entry.first == name) {
        entry.second = str(m->value);
        replaced = true;
      }
    }
    if (!replaced) out->emplace_back(std::move(name), str(m->value));
  }
  return true;
}

// One Filter: an object with "column", "operator" and "value", or an array
// of exactly three strings. Returns the reason on failure.
static bool decode_filter(const rapidjson::Value& v, Filter* f, std::string* reason) {
  static const char* const MEMBERS[] = {"column", "operator", "value"};
  std::string* fields[] = {&f->column, &f->op, &f->value};
  // Elements are checked in order, so ["a", 1] reports the 1's type rather than the short length,
  // and a fourth element is noticed only after the first three pass.
  if (v.IsArray()) {
    rapidjson::SizeType n = v.Size();
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
      if (i >= n) {
        *reason = "invalid length " + std::to_string(n) + ", expected struct Filter with 3 elements";
        return false;
      }
      if (!v[i].IsString()) {
        *reason = invalid_type(v[i], "a string");
        return false;
      }
      *fields[i] = str(v[i]);
    }
    if (n > 3) {
      *reason = "invalid length " + std::to_string(n) + ", expected fewer elements in array";
      return false;
    }
    return true;
  }
  if (!v.IsObject()) {
    *reason = invalid_type(v, "struct Filter");
    return false;
  }
  // Members other than the three are ignored; each of the three must appear exactly once.
  bool seen[3] = {false, false, false};
  for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
    for (int i = 0; i < 3; ++i) {
      if (m->name.GetStringLength() != strlen(MEMBERS[i]) || memcmp(m->name.GetString(), MEMBERS[i], strlen(MEMBERS[i])) != 0) {
        continue;
      }
      if (seen[i]) {
        *reason = std::string("duplicate field `") + MEMBERS[i] + "`";
        return false;
      }
      if (!m->value.IsString()) {
        *reason = invalid_type(m->value, "a string");
        return false;
      }
      seen[i] = true;
      *fields[i] = str(m->value);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (!seen[i]) {
      *reason = std::string("missing field `") + MEMBERS[i] + "`";
      return false;
    }
  }
  return true;
}

bool ArgReader::filters(const char* key, std::vector<Filter>* out) {
  const rapidjson::Value* v = required(key);
  if (!v) return false;
  if (!v->IsArray()) return fail(key, invalid_type(*v, "a sequence"));
  out->clear();
  // Stops at the first filter that fails, reporting its reason after the key and command.
  for (const auto& e : v->GetArray()) {
    Filter f;
    std::string reason;
    if (!decode_filter(e, &f, &reason)) return fail(key, reason);
    out->push_back(std::move(f));
  }
  return true;
}

bool ArgReader::opt_text(const char* key, std::optional<std::string>* out) {
  // With a bytes payload required always fails, so the optional key is reported as missing.
  if (bytes_) return required(key) != nullptr;
  const rapidjson::Value* v = find(key);
  // out is reset first, so an absent or null key leaves it empty and still succeeds.
  out->reset();
  if (!v || v->IsNull()) return true;
  if (!v->IsString()) return fail(key, invalid_type(*v, "a string"));
  *out = str(*v);
  return true;
}

bool ArgReader::opt_bool(const char* key, std::optional<bool>* out) {
  if (bytes_) return required(key) != nullptr;
  const rapidjson::Value* v = find(key);
  out->reset();
  if (!v || v->IsNull()) return true;
  if (!v->IsBool()) return fail(key, invalid_type(*v, "a boolean"));
  *out = v->GetBool();
  return true;
}

}  // namespace quor

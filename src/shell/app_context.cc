// Version parsing, window patterns and the access check of app_context.h.
#include "app_context.h"

#include <cctype>
#include <charconv>

namespace quor::shell {

namespace {

// One numeric part of a version: digits only, no leading zero but "0".
bool parse_number(std::string_view part, uint64_t* out) {
  // Rejects an empty part and any leading zero, so "0" passes and "01" fails. The loop below then
  // keeps only ASCII digits.
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  auto res = std::from_chars(part.data(), part.data() + part.size(), *out);
  // from_chars reports result_out_of_range for a part above the uint64_t maximum, so an overlong
  // number is refused rather than wrapped. The ptr test requires the whole part to be consumed.
  return res.ec == std::errc() && res.ptr == part.data() + part.size();
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    // Takes the text up to the next dot, or the rest when no dot is left. "a..b" and a trailing
    // dot both yield an empty identifier and fail.
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string Version::text() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

bool parse_version(std::string_view text, Version* out, std::string* err) {
  Version v;
  std::string_view rest = text;
  // Build metadata is cut off first, at the first '+', so a '-' inside it ("1.0.0+x-y") is not
  // read as a pre-release. For example, "1.2.3-rc.1+b5" gives build "b5", then pre "rc.1", leaving
  // "1.2.3".
  size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    if (!valid_identifiers(v.build)) {
      *err = "invalid build metadata in version \"" + std::string(text) + "\"";
      return false;
    }
  }
  size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (!valid_identifiers(v.pre)) {
      *err = "invalid pre-release in version \"" + std::string(text) + "\"";
      return false;
    }
  }
  uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    size_t dot = rest.find('.');
    std::string_view part = i < 2 ? rest.substr(0, dot) : rest;
    if ((i < 2 && dot == std::string_view::npos) || !parse_number(part, parts[i])) {
      *err = "version \"" + std::string(text) + "\" is not MAJOR.MINOR.PATCH";
      return false;
    }
    if (i < 2) rest = rest.substr(dot + 1);
  }
  *out = std::move(v);
  return true;
}

// Splits at each '*': "a*b*c" gives {"a","b","c"} and "*" gives {"",""}. Without a star, pieces_
// holds the whole text and wildcard_ stays false.
WindowPattern::WindowPattern(std::string_view pattern) : text_(pattern) {
  size_t start = 0;
  while (true) {
    size_t star = pattern.find('*', start);
    if (star == std::string_view::npos) {
      pieces_.emplace_back(pattern.substr(start));
      break;
    }
    wildcard_ = true;
    pieces_.emplace_back(pattern.substr(start, star - start));
    start = star + 1;
  }
}

bool WindowPattern::matches(std::string_view label) const {
  if (!wildcard_) return label == text_;
  // First piece anchors the start, last piece the end, the middle ones are
  // found left to right.
  const std::string& first = pieces_.front();
  const std::string& last = pieces_.back();
  // Keeps the anchored first and last pieces from overlapping. "ab*ba" against "aba" needs at
  // least 4 characters and is refused.
  if (label.size() < first.size() + last.size()) return false;
  if (label.substr(0, first.size()) != first) return false;
  if (label.substr(label.size() - last.size()) != last) return false;
  size_t pos = first.size();
  size_t end = label.size() - last.size();
  for (size_t i = 1; i + 1 < pieces_.size(); ++i) {
    // The search is limited to the text before the last piece, and pos moves past each find, so
    // middle pieces match in order without overlapping. For "a*b*c" against "abc": pos 1, end 2,
    // "b" is found at 1.
    size_t found = label.substr(0, end).find(pieces_[i], pos);
    if (found == std::string_view::npos) return false;
    pos = found + pieces_[i].size();
  }
  return true;
}

bool check_access(const AllowList& allowed, std::string_view plugin, std::string_view command,
                  std::string_view window_label, bool from_local_origin, std::string* err) {
  // The lookup is by the exact (plugin, command) pair. Then the origin check runs, then the window
  // pattern; the first check that fails sets *err.
  auto it = allowed.find({std::string(plugin), std::string(command)});
  std::string what = std::string(plugin) + "." + std::string(command);
  if (it == allowed.end()) {
    *err = what + " not allowed: the command is not in the allow-list";
    return false;
  }
  const PermissionEntry& entry = it->second;
  if (entry.local_origin_only && !from_local_origin) {
    *err = what + " not allowed: the page is not of the application's own origin";
    return false;
  }
  if (!entry.window.matches(window_label)) {
    *err = what + " not allowed on window \"" + std::string(window_label) + "\"";
    return false;
  }
  return true;
}

}  // namespace quor::shell

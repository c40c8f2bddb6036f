// A small JSON value with a parser and a printer, for comparing syntax
// trees with the reference fixtures.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fluent_test {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // string value, or a number as written
  std::vector<Json> array;
  std::map<std::string, Json> object;

  static Json null() { return {}; }
  static Json of(bool b) {
    Json j;
    j.kind = Kind::Bool;
    j.boolean = b;
    return j;
  }
  static Json str(std::string s) {
    Json j;
    j.kind = Kind::String;
    j.text = std::move(s);
    return j;
  }
  static Json arr(std::vector<Json> items = {}) {
    Json j;
    j.kind = Kind::Array;
    j.array = std::move(items);
    return j;
  }
  static Json obj(std::map<std::string, Json> fields = {}) {
    Json j;
    j.kind = Kind::Object;
    j.object = std::move(fields);
    return j;
  }

  friend bool operator==(const Json&, const Json&) = default;
};

// Throws std::runtime_error on malformed input.
Json parse_json(std::string_view text);
// Compact, keys sorted; non-ASCII kept as UTF-8.
std::string dump(const Json& j);

}  // namespace fluent_test

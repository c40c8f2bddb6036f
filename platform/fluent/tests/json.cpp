/*
 * Reads JSON text into a Json tree and prints a tree back as one canonical line. Parsing is
 * recursive descent over a single cursor: value() looks at the next character, calls itself for
 * nested items and leaves the cursor just behind what it read. The first fault throws with its
 * byte offset, so no partial tree is returned. Printing walks the tree in the same recursive way
 * and appends to one string. Strings are held decoded as UTF-8 in between, so two spellings of the
 * same character compare and print alike.
 */
#include "json.h"

#include <cstdint>
#include <stdexcept>

namespace fluent_test {
namespace {

// Holds a view, so the text must outlive the parser. The cursor is not reset, so one object reads
// one document.
class JsonParser {
 public:
  explicit JsonParser(std::string_view s) : s_(s) {}

  Json document() {
    Json j = value();
    ws();
    // Only white space may follow the value; without this check `{} x` would pass as an empty
    // object.
    if (p_ != s_.size()) error("trailing text");
    return j;
  }

 private:
  std::string_view s_;
  std::size_t p_ = 0;

  [[noreturn]] void error(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(p_));
  }
  void ws() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }
  // Moves the cursor only on a full match, so a failed try costs nothing and the next alternative
  // starts at the same place. Near the end substr returns a shorter piece, which then does not
  // match.
  bool eat(std::string_view word) {
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }
  Json value() {
    ws();
    if (p_ >= s_.size()) error("unexpected end");
    char c = s_[p_];
    if (c == '{') {
      ++p_;
      Json j = Json::obj();
      ws();
      if (eat("}")) return j;
      for (;;) {
        ws();
        // string() skips its first character unseen, so the quote has to be checked here.
        if (p_ >= s_.size() || s_[p_] != '"') error("expected key");
        std::string key = string();
        ws();
        if (!eat(":")) error("expected ':'");
        // When a key occurs twice, the later value replaces the earlier one.
        j.object[key] = value();
        ws();
        if (eat("}")) return j;
        if (!eat(",")) error("expected ',' or '}'");
      }
    }
    if (c == '[') {
      ++p_;
      Json j = Json::arr();
      ws();
      if (eat("]")) return j;
      for (;;) {
        // After a comma a value is required: in `[1,]` the call meets the bracket and throws.
        j.array.push_back(value());
        ws();
        if (eat("]")) return j;
        if (!eat(",")) error("expected ',' or ']'");
      }
    }
    if (c == '"') return Json::str(string());
    if (eat("true")) return Json::of(true);
    if (eat("false")) return Json::of(false);
    if (eat("null")) return Json::null();
    std::size_t start = p_;
    while (p_ < s_.size() && (std::string_view("+-.eE0123456789").find(s_[p_]) != std::string_view::npos)) ++p_;
    if (start == p_) error("unexpected character");
    Json j;
    j.kind = Json::Kind::Number;
    // The number stays as written and is not converted, so 1.50 is not printed back as 1.5.
    j.text = std::string(s_.substr(start, p_ - start));
    return j;
  }
  // Reads four hex digits, high digit first: `00e9` gives 0xE9. The length is checked once up
  // front, so the loop can index freely.
  uint32_t hex4() {
    if (p_ + 4 > s_.size()) error("short \\u escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else error("bad hex digit");
    }
    return v;
  }
  // Appends one code point as one to four bytes. 0xE9 takes two: 0xC0 | 3 is C3 and 0x80 | 0x29 is
  // A9.
  static void utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::string string() {
    ++p_;  // opening quote
    std::string out;
    for (;;) {
      if (p_ >= s_.size()) error("unterminated string");
      char c = s_[p_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= s_.size()) error("unterminated escape");
      char e = s_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(p_, 2) == "\\u") {
            p_ += 2;
            uint32_t lo = hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          utf8(out, cp);
          break;
        }
        default: error("bad escape");
      }
    }
  }
};

// Bytes are read as unsigned char so that those of UTF-8 sequences, 0x80 and up, pass through
// unchanged. As signed values they would fall below 0x20 and be taken for control characters.
void dump_string(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void dump_to(std::string& out, const Json& j) {
  switch (j.kind) {
    case Json::Kind::Null: out += "null"; break;
    case Json::Kind::Bool: out += j.boolean ? "true" : "false"; break;
    case Json::Kind::Number: out += j.text; break;
    case Json::Kind::String: dump_string(out, j.text); break;
    case Json::Kind::Array: {
      out += '[';
      for (std::size_t i = 0; i < j.array.size(); ++i) {
        if (i) out += ", ";
        dump_to(out, j.array[i]);
      }
      out += ']';
      break;
    }
    case Json::Kind::Object: {
      out += '{';
      bool first = true;
      // The map iterates in key order, so two equal objects print the same text whatever order
      // their keys were read in.
      for (const auto& [k, v] : j.object) {
        if (!first) out += ", ";
        first = false;
        dump_string(out, k);
        out += ": ";
        dump_to(out, v);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

Json parse_json(std::string_view text) { return JsonParser(text).document(); }

std::string dump(const Json& j) {
  std::string out;
  dump_to(out, j);
  return out;
}

}  // namespace fluent_test

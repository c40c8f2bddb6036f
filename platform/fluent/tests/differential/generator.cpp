// The generator follows the grammar top-down: a resource is entries and
// blank blocks; an entry is a message, a term or a comment line; a pattern is
// inline and block text and placeables; a placeable holds an inline or a
// select expression. Most choices stay inside the grammar, so that deep
// structure is reached; a few per resource step outside it (a wrong first
// character of a line, a missing part, a corrupted byte, a cut entry), so that
// each parser's recovery is exercised on every kind of construct.
#include "generator.h"

#include <string_view>
#include <vector>

namespace fluent_test {
namespace {

constexpr int kMaxDepth = 3;

// Concatenation without operator+ on a temporary, which g++ 12 warns about
// wrongly (-Wrestrict) when a literal stands first.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  ((out += parts), ...);
  return out;
}

template <class T, std::size_t N>
const T& pick(Rng& rng, const T (&items)[N]) {
  return items[rng.below(N)];
}

// Text characters: ASCII, punctuation that is special elsewhere, tabs,
// multi-byte and astral characters, controls, a bare CR (text, not a line end).
constexpr std::string_view kTextChars[] = {
    "a", "b", "Z", "q", "x", "0", "7", " ", " ", " ",  "\t", ".", ",", "!", "?", "'", "\"", "(", ")",
    "[", "]", "*", "-", "=", "#", "$", ":", "\\", "/", "@", "->", "\xC3\xA9", "\xC3\x9F", "\xE4\xB8\xAD",
    "\xF0\x9F\x98\x80", "\xC2\xA0", "\x07", "\x7F", "\\u0041", "\\n"};
constexpr std::string_view kRareTextChars[] = {"\r", "\r\r", "\xE2\x80\xA8", "\xEF\xBB\xBF"};
// Inside string literals: quoted characters, escapes, and the `{` that is
// plain text there.
constexpr std::string_view kQuotedChars[] = {
    "a", "B", " ", "{", "}", "\t", "#", "\\\\", "\\\"", "\\u0041", "\\u00e9", "\\uD83D", "\\U01F600",
    "\\U10FFFF", "\xC3\xA9", "\xF0\x9F\x98\x80", "'", "[", "*", "."};
constexpr std::string_view kBadEscapes[] = {"\\q", "\\u12", "\\u", "\\U1234", "\\uXYZW", "\\", "\\{", "\\n"};
constexpr std::string_view kFunctions[] = {"NUMBER", "DATETIME", "PLATFORM", "FUN", "F_1", "X-Y", "BUILTIN2"};
// Characters that start a broken line, and ones dropped into an entry.
constexpr std::string_view kLineStarts[] = {" ", "  ", "0", "9", ".", "[", "*", "{", "}", "=", "$", "\t",
                                            "\xC4\x85", "_", "!", "\xEF\xBB\xBF", "\r"};
constexpr std::string_view kCorruptions[] = {"{", "}", "[", "]", "*", ".", "=", "-", "$", "\"", "\\", "(",
                                             ")", ",", ":", "\n", "\t", "->", " ", "#", "\r", "\n  "};

class Generator {
 public:
  explicit Generator(Rng& rng) : rng_(rng) {
    crlf_ = rng_.percent(15);
    mixed_ = rng_.percent(5);
  }

  std::string resource() {
    std::string out;
    if (rng_.percent(10)) out += blank_block();
    std::size_t entries = 1 + rng_.below(5);
    for (std::size_t i = 0; i < entries; ++i) {
      std::string e = entry();
      if (rng_.percent(3)) e = corrupt(std::move(e));
      out += e;
      // Entries end with a line end; a blank block or nothing separates
      // them (nothing keeps a comment attached or joined).
      if (i + 1 < entries || !rng_.percent(20)) out += nl();
      if (rng_.percent(45)) out += blank_block();
    }
    return out;
  }

 private:
  Rng& rng_;
  bool crlf_;
  bool mixed_;

  std::string nl() { return (mixed_ ? rng_.percent(50) : crlf_) ? "\r\n" : "\n"; }
  std::string spaces(std::size_t min, std::size_t max) { return std::string(min + rng_.below(max - min + 1), ' '); }
  std::string blank_inline_opt() { return rng_.percent(60) ? spaces(1, 3) : std::string(); }
  // Blank lines, some of them holding spaces.
  std::string blank_block() {
    std::string out;
    std::size_t lines = 1 + rng_.below(2);
    for (std::size_t i = 0; i < lines; ++i) out += (rng_.percent(30) ? spaces(1, 4) : std::string()) + nl();
    return out;
  }
  // `blank`: spaces and line ends, inside placeables and call arguments.
  std::string blank_opt() {
    switch (rng_.below(12)) {
      case 0:
      case 1: return spaces(1, 2);
      case 2: return nl() + spaces(0, 4);
      case 3: return spaces(0, 2) + nl() + nl() + spaces(0, 4);
      default: return {};
    }
  }

  std::string identifier() {
    static constexpr std::string_view kFirst = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::string_view kRest = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    std::string out(1, kFirst[rng_.below(kFirst.size())]);
    std::size_t len = rng_.below(8);
    for (std::size_t i = 0; i < len; ++i) out += kRest[rng_.below(kRest.size())];
    // A trailing `-` takes the `-` of a following `->`: keep it rare.
    if (out.back() == '-' && !rng_.percent(10)) out.back() = 'x';
    return out;
  }

  std::string number() {
    std::string out = rng_.percent(25) ? "-" : "";
    std::size_t digits = 1 + rng_.below(4);
    for (std::size_t i = 0; i < digits; ++i) out += static_cast<char>('0' + rng_.below(10));
    if (rng_.percent(30)) {
      out += '.';
      std::size_t frac = 1 + rng_.below(4);
      for (std::size_t i = 0; i < frac; ++i) out += static_cast<char>('0' + rng_.below(10));
    }
    return out;
  }

  std::string string_literal() {
    std::string out = "\"";
    std::size_t len = rng_.below(6);
    for (std::size_t i = 0; i < len; ++i) out += pick(rng_, kQuotedChars);
    if (rng_.percent(3)) out += pick(rng_, kBadEscapes);
    if (!rng_.percent(2)) out += '"';  // else unterminated
    return out;
  }

  // Inline text: no braces, no line end. `first_of_line` keeps a block
  // line's first character an indented_char most of the time.
  std::string text(bool first_of_line) {
    std::string out;
    if (first_of_line && rng_.percent(2)) {
      // A line start that ends the pattern instead.
      std::string_view enders[] = {"[", "*", ".", "}"};
      out += pick(rng_, enders);
    }
    std::size_t len = 1 + rng_.below(10);
    for (std::size_t i = 0; i < len; ++i) {
      std::string_view c = rng_.percent(2) ? pick(rng_, kRareTextChars) : pick(rng_, kTextChars);
      if (first_of_line && out.empty() && (c == "[" || c == "*" || c == "." || c == " " || c == "\t" || c == "\r")) c = "t";
      out += c;
    }
    // Spaces alone are trailing blank, not text.
    if (out.find_first_not_of(' ') == std::string::npos) out += 'v';
    return out;
  }

  // A pattern as it follows `=` (or a variant key) and the optional blank.
  std::string pattern(int depth) {
    std::string out;
    std::size_t elements = 1 + rng_.below(depth > 0 ? 2 : 4);
    for (std::size_t i = 0; i < elements; ++i) {
      switch (rng_.below(i == 0 ? 5 : 6)) {
        case 0:
        case 1: out += text(false); break;
        case 2: out += placeable(depth + 1); break;
        case 3: out += block_start() + spaces(1, 6) + text(true); break;
        case 4: out += block_start() + (rng_.percent(50) ? spaces(1, 6) : "") + placeable(depth + 1); break;
        default: out += spaces(1, 3); break;  // trailing blank, dropped by both
      }
    }
    return out;
  }
  // The line ends before a block element: one, or a blank block.
  std::string block_start() { return rng_.percent(75) ? nl() : nl() + blank_block(); }

  std::string placeable(int depth) {
    if (depth > kMaxDepth) return cat("{", inline_leaf(), "}");
    std::string out = cat("{", blank_opt());
    if (rng_.percent(20)) {
      out += select(depth);
    } else {
      out += inline_expression(depth);
    }
    return out + blank_opt() + "}";
  }

  std::string inline_leaf() {
    switch (rng_.below(5)) {
      case 0: return string_literal();
      case 1: return number();
      case 2: return cat("$", identifier());
      case 3: return identifier();
      default: return cat("-", identifier());
    }
  }

  std::string inline_expression(int depth) {
    switch (rng_.below(20)) {
      case 0: return string_literal();
      case 1: return number();
      case 2: return cat("$", identifier());
      case 3: return identifier();
      case 4: return identifier() + "." + identifier();
      case 5: return cat("-", identifier());
      case 6: return cat("-", identifier(), rng_.percent(5) ? cat(".", identifier()) : "", call_arguments(depth));
      case 7: return std::string(pick(rng_, kFunctions)) + call_arguments(depth);
      case 8: return depth < kMaxDepth ? placeable(depth + 1) : number();
      case 9: {
        // Forms that the grammar allows and the semantic rules refuse.
        if (!rng_.percent(40)) return cat("$", identifier());
        switch (rng_.below(5)) {
          case 0: return cat("-", identifier(), ".", identifier());  // a term attribute as a placeable
          case 1: return cat("$", identifier(), "()");
          case 2: return cat("lower", call_arguments(depth));
          case 3: return identifier() + "." + identifier() + "()";
          default: return cat("-", identifier(), " (", blank_opt(), ")");
        }
      }
      default: return cat("$", identifier());
    }
  }

  std::string call_arguments(int depth) {
    std::string out = blank_opt() + "(" + blank_opt();
    std::size_t positional = rng_.below(3), named = rng_.below(3);
    std::vector<std::string> args;
    for (std::size_t i = 0; i < positional; ++i)
      args.push_back(depth < kMaxDepth ? inline_expression(depth + 1) : inline_leaf());
    std::string first_name;
    for (std::size_t i = 0; i < named; ++i) {
      std::string name = identifier();
      if (i == 1 && rng_.percent(5)) name = first_name;  // duplicated
      if (i == 0) first_name = name;
      std::string value = rng_.percent(50) ? string_literal() : number();
      if (rng_.percent(3)) value = cat("$", identifier());  // not a literal
      args.push_back(name + blank_opt() + ":" + blank_opt() + value);
    }
    if (args.size() > 1 && rng_.percent(3)) std::swap(args.front(), args.back());  // positional after named
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i) out += blank_opt() + "," + blank_opt();
      out += args[i];
    }
    if (!args.empty() && rng_.percent(10)) out += ",";
    return out + blank_opt() + ")";
  }

  std::string select(int depth) {
    std::string out;
    switch (rng_.below(12)) {
      case 0: out += string_literal(); break;
      case 1: out += number(); break;
      case 2: out += std::string(pick(rng_, kFunctions)) + call_arguments(depth); break;
      case 3: out += cat("-", identifier(), ".", identifier(), rng_.percent(30) ? call_arguments(depth) : ""); break;
      case 4: {
        // Selectors that parse and are refused.
        if (!rng_.percent(40)) {
          out += cat("$", identifier());
          break;
        }
        std::string_view bad[] = {"msg", "msg.attr", "-term", "{ $x }"};
        out += pick(rng_, bad);
        break;
      }
      default: out += cat("$", identifier()); break;
    }
    // `$x->` reads as the identifier `x-`: a blank before `->`, mostly.
    std::string before = blank_opt();
    if (before.empty() && !rng_.percent(5)) before = " ";
    out += before + "->" + blank_inline_opt();
    std::size_t variants = 1 + rng_.below(4);
    std::size_t default_at = rng_.below(variants);
    bool no_default = rng_.percent(3), two_defaults = rng_.percent(3);
    for (std::size_t i = 0; i < variants; ++i) {
      out += nl();
      if (rng_.percent(15)) out += blank_block();
      out += spaces(0, 6);
      if ((i == default_at && !no_default) || (two_defaults && i + 1 == variants)) out += "*";
      out += cat("[", blank_opt());
      if (rng_.percent(2)) {
        std::string_view bad_keys[] = {"", "\"str\"", "$var", "-1x", "a b"};
        out += pick(rng_, bad_keys);
      } else {
        out += rng_.percent(40) ? number() : identifier();
      }
      out += blank_opt() + "]" + blank_inline_opt();
      if (rng_.percent(1)) continue;  // no value
      out += pattern(depth);
    }
    if (variants == 0 || !rng_.percent(3)) out += nl();  // else the list does not end its line
    return out;
  }

  std::string attributes() {
    std::string out;
    std::size_t count = rng_.below(3);
    for (std::size_t i = 0; i < count; ++i) {
      out += nl();
      if (rng_.percent(10)) out += blank_block();
      out += spaces(rng_.percent(97) ? 1 : 0, 4) + "." + identifier() + blank_inline_opt() + "=" + blank_inline_opt();
      if (!rng_.percent(2)) out += pattern(0);
    }
    return out;
  }

  std::string comment() {
    std::string_view sigils[] = {"#", "##", "###", "#"};
    std::string out(rng_.percent(2) ? "####" : pick(rng_, sigils));
    std::size_t lines = 1 + rng_.below(3);
    std::string sigil = out;
    for (std::size_t i = 0; i < lines; ++i) {
      if (i) out += nl() + (rng_.percent(15) ? std::string(pick(rng_, sigils)) : sigil);
      if (rng_.percent(80)) {
        out += rng_.percent(99) ? " " : "";
        out += text(false);
      }
    }
    return out;
  }

  std::string message() {
    std::string out = identifier() + blank_inline_opt() + "=" + blank_inline_opt();
    bool value = !rng_.percent(8);
    if (value) out += pattern(0);
    out += attributes();
    return out;
  }

  std::string entry() {
    switch (rng_.below(40)) {
      case 0:
      case 1:
      case 2:
      case 8:
      case 9:
      case 10: return comment();
      case 3:
      case 4:
      case 11:
      case 12: return comment() + nl() + message();  // attached
      case 5:
      case 6:
      case 13:
      case 14: return cat("-", identifier(), blank_inline_opt(), "=", blank_inline_opt(), pattern(0), attributes());
      case 7: return std::string(pick(rng_, kLineStarts)) + message();
      default: return message();
    }
  }

  // A byte sequence dropped in, or the entry cut short.
  std::string corrupt(std::string e) {
    if (e.empty()) return e;
    std::size_t at = rng_.below(e.size() + 1);
    // Never inside a multi-byte character: both parsers would see valid
    // UTF-8 replaced differently.
    while (at < e.size() && (static_cast<unsigned char>(e[at]) & 0xC0) == 0x80) ++at;
    if (rng_.percent(30)) return e.substr(0, at);
    return e.insert(at, pick(rng_, kCorruptions));
  }
};

}  // namespace

std::string generate_resource(Rng& rng) { return Generator(rng).resource(); }

}  // namespace fluent_test

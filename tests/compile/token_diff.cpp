// tessoc-token-diff [--plugin LIB]... A.rs B.rs: lexes two expansions of
// the same crate and compares their token streams, leaving out what only
// one of two ways of expanding it adds. Exit status 0 when they agree,
// 1 with the first difference and the tokens around it, 2 on bad input.
//
// Layout, comments, spacing and hygiene are not compared: only the tokens,
// each by its text (a raw identifier with its `r#`), a string literal by
// its kind and value (the compiler writes a doc comment's `'` as `\'`, and
// `r"a"` is `"a"`), and the groups. Both
// files are normalised alike, by four rules, so that each rule can only
// hide a difference the two ways of expanding make by design:
// - `use` and `extern crate` items whose path starts with the crate of a
//   loaded plug-in (LIB's file name: libNAME.so gives NAME) are dropped,
//   with their attributes: the reference host removes them, the compiler
//   keeps them.
// - attributes named like a helper attribute of a loaded plug-in's derive
//   are dropped: the compiler leaves them on the item, inert; the host
//   strips them.
// - items marked `#[automatically_derived]`, the impls of the compiler's
//   built-in derives, are dropped: the compiler puts them after the item
//   in the order of the derive list, the host puts its own derives' output
//   first, so the two disagree on where they go, never on what they are.
// - items marked `#[rustc_test_marker]`, the descriptors that the test
//   harness makes for each `#[test]` function, are dropped: they hold the
//   test's file, line and column, which on the host's side are those of
//   the printed expansion.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/loader.h"
#include "tokens/error.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"
#include "tokens/span.h"
#include "tokens/token.h"

namespace {

using tessoc::Delimiter;
using tessoc::Span;
using tessoc::TokenStream;
using tessoc::TokenTree;

struct Rules {
  std::set<std::string, std::less<>> crates;
  std::set<std::string, std::less<>> helpers;
};

// One compared unit: a leaf's text, or a group's open or close delimiter.
struct Flat {
  std::string text;
  Span span;
};

bool is_attr(const TokenStream& s, size_t i) {
  return i + 1 < s.size() && s[i].is_punct('#') && s[i + 1].is_group(Delimiter::Bracket);
}

// The attribute's path as its first identifier: `stable_hasher` for
// `#[stable_hasher(ignore)]`.
std::string_view attr_name(const TokenTree& bracket) {
  const TokenStream& body = bracket.stream();
  return !body.empty() && body[0].is_ident() ? body[0].ident_text() : std::string_view();
}

// The end (exclusive) of the item at `j` that ends with a `;` at this
// level, else 0.
size_t semicolon_end(const TokenStream& s, size_t j) {
  for (; j < s.size(); ++j) {
    if (s[j].is_punct(';')) return j + 1;
  }
  return 0;
}

// After the attributes at `j`: the end (exclusive) of a use or extern crate
// item importing from a plug-in crate, else 0.
size_t plugin_import_end(const TokenStream& s, size_t j, const Rules& rules) {
  if (j < s.size() && s[j].is_keyword("pub")) {
    ++j;
    if (j < s.size() && s[j].is_group(Delimiter::Parenthesis)) ++j;
  }
  if (j < s.size() && s[j].is_keyword("use")) {
    ++j;
  } else if (j + 1 < s.size() && s[j].is_keyword("extern") && s[j + 1].is_keyword("crate")) {
    j += 2;
  } else {
    return 0;
  }
  if (j + 1 < s.size() && s[j].is_punct(':') && s[j + 1].is_punct(':')) j += 2;
  if (j >= s.size() || !s[j].is_ident() || !rules.crates.count(s[j].ident_text())) return 0;
  return semicolon_end(s, j);
}

// After the attributes at `j`: the end (exclusive) of an impl item, its
// body being the first brace group, else 0.
size_t impl_end(const TokenStream& s, size_t j) {
  if (j < s.size() && s[j].is_keyword("unsafe")) ++j;
  if (j >= s.size() || !s[j].is_keyword("impl")) return 0;
  for (; j < s.size(); ++j) {
    if (s[j].is_group(Delimiter::Brace)) return j + 1;
  }
  return 0;
}

// A string literal by its kind and value, written as a plain literal of
// that kind; any other literal, or one whose value does not read (a
// suffix), by its text.
std::string literal_key(const TokenTree& t) {
  using tessoc::LitKind;
  const char* prefix = nullptr;
  switch (t.lit_kind()) {
    case LitKind::Str:
    case LitKind::RawStr: prefix = ""; break;
    case LitKind::ByteStr:
    case LitKind::RawByteStr: prefix = "b"; break;
    case LitKind::CStr:
    case LitKind::RawCStr: prefix = "c"; break;
    default: return std::string(t.literal_text());
  }
  try {
    std::string key(prefix);
    key += tessoc::debug_str(tessoc::string_value(t));
    return key;
  } catch (const tessoc::SpannedError&) {
    return std::string(t.literal_text());  // compared as written
  }
}

void flatten(const TokenStream& s, const Rules& rules, std::vector<Flat>& out);

void flatten_tree(const TokenTree& t, const Rules& rules, std::vector<Flat>& out) {
  switch (t.kind()) {
    case tessoc::TokenKind::Ident:
      out.push_back({(t.is_raw() ? "r#" : "") + std::string(t.ident_text()), t.span()});
      break;
    case tessoc::TokenKind::Punct:
      out.push_back({std::string(1, t.punct_char()), t.span()});
      break;
    case tessoc::TokenKind::Literal:
      out.push_back({literal_key(t), t.span()});
      break;
    case tessoc::TokenKind::Group: {
      static const char* const kOpen[] = {"(", "{", "[", "<none>"};
      static const char* const kClose[] = {")", "}", "]", "</none>"};
      int d = static_cast<int>(t.delimiter());
      out.push_back({kOpen[d], t.open_span()});
      flatten(t.stream(), rules, out);
      out.push_back({kClose[d], t.close_span()});
      break;
    }
  }
}

void flatten(const TokenStream& s, const Rules& rules, std::vector<Flat>& out) {
  size_t i = 0;
  while (i < s.size()) {
    // Perhaps a run of outer attributes, then perhaps an item that a rule
    // drops.
    size_t j = i;
    bool derived = false;
    bool test_marker = false;
    while (is_attr(s, j)) {
      derived = derived || (attr_name(s[j + 1]) == "automatically_derived" && s[j + 1].stream().size() == 1);
      test_marker = test_marker || attr_name(s[j + 1]) == "rustc_test_marker";
      j += 2;
    }
    size_t end = plugin_import_end(s, j, rules);
    if (end == 0 && derived) end = impl_end(s, j);
    if (end == 0 && test_marker) end = semicolon_end(s, j);
    if (end != 0) {
      i = end;
      continue;
    }
    for (; i < j; i += 2) {
      if (rules.helpers.count(attr_name(s[i + 1]))) continue;
      flatten_tree(s[i], rules, out);
      flatten_tree(s[i + 1], rules, out);
    }
    if (i < s.size()) flatten_tree(s[i++], rules, out);
  }
}

struct Side {
  std::string path;
  tessoc::SourceMap map;
  uint32_t file = 0;
  std::vector<Flat> flat;
};

bool load(Side& side, const Rules& rules) {
  std::ifstream in(side.path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "error: couldn't read `%s`: %s\n", side.path.c_str(), std::strerror(errno));
    return false;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  side.file = side.map.add_file(side.path, buf.str());
  tessoc::LexResult r = tessoc::lex(side.map.file(side.file).text, side.file);
  if (!r.ok()) {
    const auto& e = r.errors.front();
    tessoc::LineCol lc = side.map.line_col(side.file, e.span.lo);
    std::fprintf(stderr, "error: %s:%u:%u: %s\n", side.path.c_str(), lc.line, lc.column, e.message.c_str());
    return false;
  }
  flatten(r.tokens, rules, side.flat);
  return true;
}

std::string where(const Side& side, size_t k) {
  if (k >= side.flat.size()) return side.path + ": (end)";
  tessoc::LineCol lc = side.map.line_col(side.file, side.flat[k].span.lo);
  return side.path + ":" + std::to_string(lc.line) + ":" + std::to_string(lc.column);
}

// The tokens from `from` to `to` (exclusive) on one line.
std::string run(const Side& side, size_t from, size_t to) {
  std::string s;
  for (size_t k = from; k < to && k < side.flat.size(); ++k) {
    if (!s.empty()) s += ' ';
    s += side.flat[k].text;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Rules rules;
  std::vector<std::unique_ptr<tessoc::plugin::Plugin>> plugins;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
      std::string error;
      auto p = tessoc::plugin::Plugin::load(argv[++i], error);
      if (!p) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 2;
      }
      rules.crates.insert(p->crate_name());
      for (const auto& m : p->macros()) rules.helpers.insert(m.helpers.begin(), m.helpers.end());
      plugins.push_back(std::move(p));
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: tessoc-token-diff [--plugin LIB]... A.rs B.rs\n");
    return 2;
  }
  Side a, b;
  a.path = files[0];
  b.path = files[1];
  if (!load(a, rules) || !load(b, rules)) return 2;

  size_t k = 0;
  while (k < a.flat.size() && k < b.flat.size() && a.flat[k].text == b.flat[k].text) ++k;
  if (k == a.flat.size() && k == b.flat.size()) return 0;
  const size_t before = k < 8 ? 0 : k - 8;
  std::printf("token streams differ at token %zu (%zu and %zu tokens):\n", k, a.flat.size(), b.flat.size());
  for (const Side* side : {&a, &b}) {
    std::printf("  %s\n    ... %s >>> %s\n", where(*side, k).c_str(), run(*side, before, k).c_str(),
                run(*side, k, k + 12).c_str());
  }
  return 1;
}

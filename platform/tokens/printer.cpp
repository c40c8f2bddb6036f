#include "tokens/printer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tessoc {

namespace {

char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return '(';
    case Delimiter::Bracket: return '[';
    case Delimiter::Brace: return '{';
    case Delimiter::None: break;
  }
  return 0;
}

char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis: return ')';
    case Delimiter::Bracket: return ']';
    case Delimiter::Brace: return '}';
    case Delimiter::None: break;
  }
  return 0;
}

void append_leaf(std::string& out, const TokenTree& t) {
  switch (t.kind()) {
    case TokenKind::Ident:
      if (t.is_raw()) out += "r#";
      out += t.ident_text();
      break;
    case TokenKind::Punct:
      out.push_back(t.punct_char());
      break;
    case TokenKind::Literal:
      out += t.literal_text();
      break;
    case TokenKind::Group:
      break;
  }
}

bool is_word(const TokenTree& t) { return t.is_ident() || t.is_literal(); }

// Whether `a` directly followed by `b` could lex as something else. Only
// puncts and words can merge; a delimiter between them never does.
enum class Glue { Free, MustTouch, MustSeparate };

Glue glue(const TokenTree& a, const TokenTree& b) {
  if (a.is_punct()) {
    if (a.punct_char() == '\'') return b.is_ident() ? Glue::MustTouch : Glue::Free;
    if (b.is_punct()) {
      if (b.punct_char() == '\'') return a.spacing() == Spacing::Joint ? Glue::MustTouch : Glue::MustSeparate;
      if (a.spacing() == Spacing::Alone) return Glue::MustSeparate;
      // `//` and `/*` would open a comment.
      if (a.punct_char() == '/' && (b.punct_char() == '/' || b.punct_char() == '*')) return Glue::MustSeparate;
      return Glue::MustTouch;
    }
    return Glue::Free;
  }
  if (is_word(a)) {
    if (is_word(b)) return Glue::MustSeparate;
    if (b.is_punct('#') || b.is_punct('\'')) return Glue::MustSeparate;  // `r#x`, `b'x`
    // `1` `.` would read as the float `1.`.
    if (a.is_literal() && (a.lit_kind() == LitKind::Integer || a.lit_kind() == LitKind::Float) && b.is_punct('.')) {
      return Glue::MustSeparate;
    }
  }
  return Glue::Free;
}

// ---- Plain printer --------------------------------------------------------

struct PlainFrame {
  const TokenStream* ts;
  size_t i;
  char close;
};

}  // namespace

std::string print_tokens(const TokenStream& tokens) {
  std::string out;
  out.reserve(tokens.size() * 4);
  std::vector<PlainFrame> stack;
  stack.push_back({&tokens, 0, 0});
  const TokenTree* last = nullptr;  // the leaf just printed; null after a delimiter
  bool fresh = true;                // nothing printed yet in this group
  while (!stack.empty()) {
    PlainFrame& f = stack.back();
    if (f.i == f.ts->size()) {
      char close = f.close;
      stack.pop_back();
      if (close) {
        out.push_back(close);
        last = nullptr;
        fresh = false;
      }
      continue;
    }
    const TokenTree& t = (*f.ts)[f.i++];
    bool space = !fresh;
    if (last) {
      Glue g = glue(*last, t);
      if (g == Glue::MustTouch) {
        space = false;
      } else if (g == Glue::MustSeparate) {
        space = true;
      } else if (last->is_punct() && last->spacing() == Spacing::Joint) {
        space = false;
      }
    }
    if (t.is_group() && t.delimiter() == Delimiter::None) {
      // Transparent: its contents continue this line of tokens.
      stack.push_back({&t.stream(), 0, 0});
      continue;
    }
    if (space) out.push_back(' ');
    if (t.is_group()) {
      out.push_back(open_char(t.delimiter()));
      last = nullptr;
      fresh = true;
      stack.push_back({&t.stream(), 0, close_char(t.delimiter())});
      continue;
    }
    append_leaf(out, t);
    last = &t;
    fresh = false;
  }
  return out;
}

std::string print_tokens(const TokenTree& tree) {
  TokenStream s;
  s.push(tree);
  return print_tokens(s);
}

// ---- Pretty printer -------------------------------------------------------

namespace {

enum class Sep { None, Space, Newline };

constexpr int kMaxIndent = 32;

// The keywords the printer asks about, in ASCII order, one bit each.
constexpr std::string_view kKeywords[] = {
    "Self",  "as",    "async", "box",   "break",  "const",  "continue", "crate",  "dyn",    "else",
    "enum",  "extern", "fn",   "for",   "if",     "impl",   "in",       "let",    "loop",   "macro_rules",
    "match", "mod",   "move",  "mut",   "pub",    "ref",    "return",   "self",   "static", "struct",
    "super", "trait", "type",  "union", "unsafe", "use",    "where",    "while",  "yield"};
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
static_assert(kKeywordCount <= 64);

// A set of those keywords, made at compile time; an unknown word does not compile.
consteval uint64_t kws(std::initializer_list<std::string_view> words) {
  uint64_t set = 0;
  for (std::string_view w : words) {
    size_t i = 0;
    while (i < kKeywordCount && kKeywords[i] != w) ++i;
    if (i == kKeywordCount) throw "not a keyword of the table";
    set |= uint64_t{1} << i;
  }
  return set;
}

// Where each first character's keywords start in kKeywords.
constexpr auto kFirstIndex = [] {
  std::array<uint8_t, 129> first{};
  size_t k = 0;
  for (size_t c = 0; c <= 128; ++c) {
    while (k < kKeywordCount && static_cast<unsigned char>(kKeywords[k][0]) < c) ++k;
    first[c] = static_cast<uint8_t>(k);
  }
  return first;
}();

// The keyword's bit, or 0 for any other token; looked up by first character
// so that the common identifiers of generated code cost a comparison or two.
uint64_t kw_bit(const TokenTree* t) {
  if (!t || !t->is_ident() || t->is_raw()) return 0;
  std::string_view text = t->ident_text();
  if (text.size() < 2 || text.size() > 11) return 0;
  auto c = static_cast<unsigned char>(text[0]);
  if (c >= 128) return 0;
  for (size_t i = kFirstIndex[c]; i < kFirstIndex[c + 1]; ++i) {
    if (kKeywords[i].size() == text.size() && kKeywords[i] == text) return uint64_t{1} << i;
  }
  return 0;
}

bool is_kw(const TokenTree* t, uint64_t set) { return (kw_bit(t) & set) != 0; }

// Keywords after which `(`, `[`, `::` and operators start something new.
bool is_spaced_kw(const TokenTree* t) {
  return is_kw(t, kws({"as", "break", "const", "continue", "dyn", "else", "enum", "extern", "fn", "for", "if", "impl",
                       "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return", "static", "struct",
                       "trait", "type", "union", "unsafe", "use", "where", "while", "yield", "async", "box"}));
}

// Keywords after which a brace group is a block of items or statements.
bool is_block_kw(const TokenTree* t) {
  return is_kw(t, kws({"struct", "enum", "union", "impl", "trait", "mod", "fn", "match", "extern", "macro_rules"}));
}

bool is_stmt_kw(const TokenTree* t) {
  return is_kw(t, kws({"let", "fn", "impl", "struct", "enum", "union", "mod", "use", "trait", "pub", "match", "loop",
                       "while", "for", "return", "extern", "static", "type", "macro_rules"}));
}

constexpr std::string_view kOps[] = {"<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&",
                                     "||",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "<<", ">>", ".."};

struct Level {
  const TokenStream* ts;
  size_t i = 0;
  Delimiter delim = Delimiter::None;
  bool block = false;       // one statement or item per line
  int depth = 0;            // indentation of lines inside a block
  int close_indent = 0;     // indentation of the line holding `}`
  bool is_group = false;
  // Context at this level.
  const TokenTree* prev = nullptr;
  const TokenTree* prev2 = nullptr;
  bool prev_tight_after = false;  // the previous token wants its successor touching
  bool prev_space_after = false;
  bool prev_newline_after = false;
  bool prev_generic_close = false;
  size_t op_left = 0;       // puncts still to come of the current operator
  bool block_kw = false;    // an item header that takes a block is open
  bool in_use = false;      // inside a `use` declaration
  bool in_where = false;    // inside a where clause
  bool attr = false;        // a `#` (or `#!`) waits for its brackets
  bool closure = false;     // between the bars of closure parameters
  bool block_like = false;  // the statement began with `match`, `if`, a loop or `unsafe`
  int angle = 0;            // open generic brackets
};

// Whether the next token of a block starts a statement or an item.
bool at_stmt_start(const Level& l) { return l.block && (!l.prev || l.prev_newline_after); }

// The fragment specifiers of macro_rules matchers, as in `$x:ty`.
bool is_fragment_specifier(const TokenTree* t) {
  if (!t || !t->is_ident() || t->is_raw()) return false;
  static constexpr std::string_view kinds[] = {"block", "expr", "expr_2021", "ident", "item", "lifetime", "literal",
                                               "meta", "pat", "pat_param", "path", "stmt", "tt", "ty", "vis"};
  return std::find(std::begin(kinds), std::end(kinds), t->ident_text()) != std::end(kinds);
}

bool operand_end(const Level& l) {
  const TokenTree* p = l.prev;
  if (!p || at_stmt_start(l)) return false;
  if (p->is_literal()) return true;
  if (p->is_ident()) return !is_spaced_kw(p) || is_kw(p, kws({"self", "Self", "super", "crate"}));
  if (p->is_group()) return true;
  if (p->is_punct('?')) return true;
  if (p->is_punct('>') && l.prev_generic_close) return true;
  return false;
}

bool has_stmt_content(const TokenStream& ts) {
  for (size_t i = 0; i < ts.size(); ++i) {
    const TokenTree& t = ts[i];
    if (t.is_punct(';') || t.is_punct('#')) return true;
    if (t.is_punct('=') && t.spacing() == Spacing::Joint && i + 1 < ts.size() && ts[i + 1].is_punct('>')) return true;
    if (t.is_group(Delimiter::Brace)) return true;
    if (is_stmt_kw(&t)) return true;
  }
  return false;
}

class Pretty {
 public:
  explicit Pretty(const TokenStream& ts) {
    Level top;
    top.ts = &ts;
    top.block = true;
    levels_.push_back(top);
  }

  std::string run();

 private:
  void newline(int indent) {
    out_.push_back('\n');
    // Deeper levels share one indentation, so output stays linear in size.
    out_.append(static_cast<size_t>(std::min(indent, kMaxIndent)) * 4, ' ');
    line_indent_ = indent;
  }
  void separate(Sep sep, int indent) {
    if (sep == Sep::Space) out_.push_back(' ');
    if (sep == Sep::Newline) newline(indent);
  }
  // Applies what the previous leaf and `t` require of each other.
  Sep constrain(Sep sep, const TokenTree& t, const Level& l) const;
  void leaf(Level& l, const TokenTree& t);
  void open(Level& l, const TokenTree& t);
  // The separator before punct `t` (None is firm; Space gives way to the
  // previous token's wishes) and what `t` wants after it.
  Sep decide_punct(Level& l, const TokenTree& t, bool& tight_after, bool& space_after, bool& newline_after,
                   bool& generic_close);

  std::vector<Level> levels_;
  std::string out_;
  const TokenTree* last_ = nullptr;  // the leaf just printed; null after a delimiter
  bool any_ = false;
  int line_indent_ = 0;
};

Sep Pretty::constrain(Sep sep, const TokenTree& t, const Level& l) const {
  if (!last_) return sep;
  Glue g = glue(*last_, t);
  if (g == Glue::MustTouch) return Sep::None;
  if (g == Glue::MustSeparate && sep == Sep::None) {
    // An integer may touch `..` and `.name`: neither makes it a float.
    if (last_->is_literal() && last_->lit_kind() == LitKind::Integer && t.is_punct('.')) {
      size_t next = l.i;  // the token after `t`
      if (next < l.ts->size()) {
        const TokenTree& n = (*l.ts)[next];
        if (t.spacing() == Spacing::Joint && n.is_punct('.')) return Sep::None;
        if (t.spacing() == Spacing::Alone && n.is_ident()) return Sep::None;
      }
    }
    return Sep::Space;
  }
  return sep;
}

Sep Pretty::decide_punct(Level& l, const TokenTree& t, bool& tight_after, bool& space_after, bool& newline_after,
                         bool& generic_close) {
  // The operator that starts here: the longest known one along the Joint run.
  // A view, so that the many comparisons below cost no string work.
  const char first = t.punct_char();
  std::string_view op(&first, 1);
  size_t start = l.i - 1;
  if (t.spacing() == Spacing::Joint && t.punct_char() != '\'') {
    for (std::string_view known : kOps) {
      if (known[0] != op[0] || known.size() < 2) continue;
      bool match = true;
      for (size_t k = 1; k < known.size(); ++k) {
        size_t idx = start + k;
        if (idx >= l.ts->size() || !(*l.ts)[idx].is_punct(known[k]) ||
            (*l.ts)[idx - 1].spacing() != Spacing::Joint) {
          match = false;
          break;
        }
      }
      if (match) {
        op = known;
        break;
      }
    }
  }
  l.op_left = op.size() - 1;
  const bool operand = operand_end(l);
  const TokenTree* next = start + op.size() < l.ts->size() ? &(*l.ts)[start + op.size()] : nullptr;
  Sep before = Sep::Space;
  tight_after = false;
  space_after = false;
  newline_after = false;
  char c = op[0];
  if (op == "," || op == ";") {
    before = Sep::None;
    if (l.block && (op == ";" || (l.angle == 0 && !l.in_where && !l.closure))) {
      newline_after = true;
    } else {
      space_after = true;
    }
    if (op == ";") {
      l.angle = 0;
      l.in_use = false;
      l.in_where = false;
      l.block_kw = false;
      l.closure = false;
    }
  } else if (op == "." || op == ".." || op == "..." || op == "..=") {
    before = (operand || (l.prev && l.prev->is_punct() && l.prev_tight_after)) && !is_spaced_kw(l.prev) ? Sep::None
                                                                                                         : Sep::Space;
    tight_after = true;
  } else if (op == "::") {
    before = (l.prev && ((l.prev->is_ident() && !is_spaced_kw(l.prev)) || l.prev->is_punct('>'))) ? Sep::None
                                                                                                : Sep::Space;
    tight_after = true;
  } else if (op == ":") {
    before = Sep::None;
    // `$x:ty` in a matcher touches; a field `$x: T` does not.
    if (l.prev && l.prev->is_ident() && l.prev2 && l.prev2->is_punct('$') && is_fragment_specifier(next)) {
      tight_after = true;
    } else {
      space_after = true;
    }
  } else if ((op == "*" || op == "+") && l.prev && l.prev->is_group(Delimiter::Parenthesis) && l.prev2 &&
             l.prev2->is_punct('$')) {
    before = Sep::None;  // the repetition of `$(...)*`
    space_after = true;
  } else if (op == "?") {
    if (operand) {
      before = Sep::None;
      space_after = true;
    } else {
      tight_after = true;  // `?Sized`
    }
  } else if (op == "!" && operand && l.prev->is_ident()) {
    before = Sep::None;  // a macro call
    if (next && next->is_group() && !next->is_group(Delimiter::Brace)) {
      tight_after = true;
    } else {
      space_after = true;
    }
  } else if (c == '#' || c == '$') {
    tight_after = true;
    if (c == '#') l.attr = true;
  } else if (op == "!" && l.attr) {
    before = Sep::None;
    tight_after = true;
  } else if (c == '\'') {
    tight_after = true;
  } else if ((op == "&" || op == "&&" || op == "*" || op == "-" || op == "!") && !operand) {
    tight_after = true;  // unary
  } else if (op == "|" || op == "||") {
    if (l.closure && op == "|") {
      before = Sep::None;
      space_after = true;
      l.closure = false;
    } else if (!operand) {
      if (op == "|") {
        tight_after = true;
        l.closure = true;
      } else {
        space_after = true;
      }
    } else {
      space_after = true;
    }
  } else if (op == "<" && (!operand || (l.prev && l.prev->is_punct(':')) ||
                           (l.prev && l.prev->is_ident() &&
                            (is_kw(l.prev, kws({"impl", "for"})) || is_kw(l.prev2, kws({"fn", "struct", "enum", "union", "trait", "type"})) ||
                             (!l.prev->ident_text().empty() && l.prev->ident_text()[0] >= 'A' && l.prev->ident_text()[0] <= 'Z'))))) {
    // A generic list opens.
    before = operand || (l.prev && l.prev->is_punct(':')) || is_kw(l.prev, kws({"impl", "for"})) ? Sep::None : Sep::Space;
    tight_after = true;
    ++l.angle;
  } else if (c == '>' && l.angle > 0 && (op == ">" || op == ">>")) {
    before = Sep::None;
    generic_close = true;
    int closes = op == ">>" ? 2 : 1;
    l.angle = closes > l.angle ? 0 : l.angle - closes;
    if (next && (next->is_group(Delimiter::Parenthesis) || next->is_punct(':') || next->is_punct('>') ||
                 next->is_punct(',') || next->is_punct(';') || next->is_punct('.'))) {
      tight_after = true;
    } else {
      space_after = true;
    }
  } else {
    space_after = true;  // a binary operator
    if (op == "=>") {
      l.angle = 0;
      l.closure = false;
    }
  }
  if (c != '#' && !(op == "!" && l.attr)) l.attr = false;
  return before;
}

void Pretty::leaf(Level& l, const TokenTree& t) {
  if (at_stmt_start(l)) l.block_like = is_kw(&t, kws({"match", "if", "while", "loop", "for", "unsafe"}));
  Sep before = Sep::Space;
  bool tight_after = false, space_after = false, newline_after = false, generic_close = false;
  if (l.op_left > 0) {
    // Inside an operator: its puncts touch and share what it wants after.
    --l.op_left;
    before = Sep::None;
    tight_after = l.prev_tight_after;
    space_after = l.prev_space_after;
    newline_after = l.prev_newline_after;
    generic_close = l.prev_generic_close;
  } else if (t.is_punct()) {
    before = decide_punct(l, t, tight_after, space_after, newline_after, generic_close);
  } else {
    if (is_kw(&t, kws({"use"}))) l.in_use = true;
    if (is_kw(&t, kws({"where"}))) l.in_where = true;
    if (is_block_kw(&t)) l.block_kw = true;
    l.attr = false;
  }
  Sep sep;
  if (!l.prev) {
    sep = Sep::None;
  } else if (l.prev_newline_after) {
    sep = Sep::Newline;
  } else if (before == Sep::None || l.prev_tight_after) {
    sep = Sep::None;
  } else {
    sep = Sep::Space;
  }
  if (any_) separate(constrain(sep, t, l), l.depth);
  append_leaf(out_, t);
  any_ = true;
  last_ = &t;
  l.prev2 = l.prev;
  l.prev = &t;
  l.prev_tight_after = tight_after;
  l.prev_space_after = space_after;
  l.prev_newline_after = newline_after;
  l.prev_generic_close = generic_close;
}

void Pretty::open(Level& l, const TokenTree& t) {
  Delimiter d = t.delimiter();
  if (d == Delimiter::None) {
    // Transparent: the contents print as if they stood here.
    Level inner = l;
    inner.ts = &t.stream();
    inner.i = 0;
    inner.is_group = true;
    inner.delim = d;
    l.prev2 = l.prev;
    l.prev = &t;
    l.prev_tight_after = l.prev_space_after = l.prev_newline_after = l.prev_generic_close = false;
    l.op_left = 0;
    levels_.push_back(inner);
    return;
  }
  Sep before = Sep::Space;
  if (!l.prev) {
    before = Sep::None;
  } else if (l.prev_newline_after) {
    before = Sep::Newline;
  } else if (l.prev_tight_after) {
    before = Sep::None;
  } else if (d != Delimiter::Brace) {
    const TokenTree* p = l.prev;
    // A lifetime is never called or indexed: `&'a [T]`, `&'a (A, B)`; a
    // function pointer type is `fn(A) -> B`.
    bool lifetime = l.prev2 && l.prev2->is_punct('\'');
    if ((p->is_ident() && !lifetime && (!is_spaced_kw(p) || is_kw(p, kws({"self", "Self", "super", "crate", "pub"})))) ||
        (d == Delimiter::Parenthesis && is_kw(p, kws({"fn"}))) ||
        (p->is_group() && !(p->is_group(Delimiter::Brace) && l.block))) {
      before = Sep::None;
    }
  }
  if (at_stmt_start(l)) l.block_like = false;
  bool is_attr = d == Delimiter::Bracket && l.attr;
  l.attr = false;
  bool block = false;
  if (d == Delimiter::Brace && !t.stream().empty() && !l.in_use) {
    block = l.block_kw || has_stmt_content(t.stream());
  }
  if (d == Delimiter::Brace) {
    l.block_kw = false;
    l.in_where = false;
    l.angle = 0;
    if (block) l.closure = false;
  }
  if (any_) separate(constrain(before, t, l), l.depth);
  out_.push_back(open_char(d));
  any_ = true;
  last_ = nullptr;
  l.prev2 = l.prev;
  l.prev = &t;
  l.prev_tight_after = false;
  l.prev_space_after = false;
  l.prev_generic_close = false;
  l.prev_newline_after = l.block && is_attr;  // an attribute takes its own line

  Level inner;
  inner.ts = &t.stream();
  inner.delim = d;
  inner.is_group = true;
  inner.block = block;
  inner.close_indent = line_indent_;
  inner.depth = block ? line_indent_ + 1 : l.depth;
  levels_.push_back(inner);
  if (block) {
    newline(inner.depth);
  } else if (d == Delimiter::Brace && !t.stream().empty()) {
    out_.push_back(' ');
  }
}

std::string Pretty::run() {
  while (!levels_.empty()) {
    Level& l = levels_.back();
    if (l.i == l.ts->size()) {
      Level done = l;
      levels_.pop_back();
      if (!done.is_group) continue;
      if (done.delim == Delimiter::None) {
        // The level below carries on after the transparent group's contents.
        if (!levels_.empty()) {
          Level& parent = levels_.back();
          parent.prev = done.prev ? done.prev : parent.prev;
          parent.prev_tight_after = done.prev_tight_after;
          parent.prev_space_after = done.prev_space_after;
          parent.prev_newline_after = done.prev_newline_after;
          parent.prev_generic_close = done.prev_generic_close;
        }
        continue;
      }
      if (done.block) {
        newline(done.close_indent);
      } else if (done.delim == Delimiter::Brace && !done.ts->empty()) {
        out_.push_back(' ');
      }
      out_.push_back(close_char(done.delim));
      last_ = nullptr;
      if (!levels_.empty()) {
        Level& parent = levels_.back();
        // A block ends its statement, unless what follows continues it.
        if (done.delim == Delimiter::Brace && parent.block) {
          const TokenTree* n = parent.i < parent.ts->size() ? &(*parent.ts)[parent.i] : nullptr;
          bool continues = n && ((n->is_punct() && !n->is_punct('#')) || is_kw(n, kws({"else", "as"})));
          // A statement like `match x {}` ends at its brace: a `*x`, `-1`,
          // `&x` or `<T>::f()` after it is the next statement.
          if (continues && parent.block_like &&
              (n->is_punct('*') || n->is_punct('-') || n->is_punct('&') || n->is_punct('<') || n->is_punct('!'))) {
            continues = false;
          }
          parent.prev_newline_after = !continues;
          parent.block_kw = false;
          parent.in_use = false;
        }
      }
      continue;
    }
    const TokenTree& t = (*l.ts)[l.i++];
    if (t.is_group()) {
      open(l, t);
    } else {
      leaf(l, t);
    }
  }
  return out_;
}

}  // namespace

std::string print_pretty(const TokenStream& tokens) { return Pretty(tokens).run(); }

}  // namespace tessoc

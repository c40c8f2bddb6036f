#include "tokens/printer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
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

// The output, with room made ahead: a token asks for room once, then its
// separator and text go in without a capacity check per character. The
// buffer is not zero-filled first, as a growing std::string's would be.
// When it fills, a new one twice the size follows it: what is written is
// copied once, into the final string, however often the output grows.
class Writer {
 public:
  explicit Writer(size_t guess) { next_chunk(std::max<size_t>(guess, 256)); }
  void room(size_t n) {
    if (static_cast<size_t>(end_ - w_) < n) next_chunk(std::max(2 * chunks_.back().size, n));
  }
  void put(char c) { *w_++ = c; }
  // Most texts are a few bytes: two overlapping fixed-size copies are
  // cheaper than a call to memcpy.
  void put(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
    if (n >= 8 && n <= 16) {
      std::memcpy(w_, p, 8);
      std::memcpy(w_ + n - 8, p + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(w_, p, 4);
      std::memcpy(w_ + n - 4, p + n - 4, 4);
    } else if (n > 0 && n < 4) {
      w_[0] = p[0];
      w_[n / 2] = p[n / 2];
      w_[n - 1] = p[n - 1];
    } else {
      std::memcpy(w_, p, n);
    }
    w_ += n;
  }
  std::string take() {
    chunks_.back().used = static_cast<size_t>(w_ - chunks_.back().data.get());
    if (chunks_.size() == 1) return std::string(chunks_[0].data.get(), chunks_[0].used);
    size_t total = 0;
    for (const Chunk& c : chunks_) total += c.used;
    std::string text;
    text.reserve(total);
    for (const Chunk& c : chunks_) text.append(c.data.get(), c.used);
    return text;
  }

 private:
  struct Chunk {
    std::unique_ptr<char[]> data;
    size_t size;
    size_t used = 0;
  };
  void next_chunk(size_t size) {
    if (!chunks_.empty()) chunks_.back().used = static_cast<size_t>(w_ - chunks_.back().data.get());
    chunks_.push_back({std::unique_ptr<char[]>(new char[size]), size});
    w_ = chunks_.back().data.get();
    end_ = w_ + size;
  }
  std::vector<Chunk> chunks_;
  char* w_ = nullptr;
  char* end_ = nullptr;
};

// The text of an identifier or literal; empty for puncts and groups.
std::string_view word_text(const TokenTree& t) {
  switch (t.kind()) {
    case TokenKind::Ident: return t.ident_text();
    case TokenKind::Literal: return t.literal_text();
    case TokenKind::Punct:
    case TokenKind::Group: break;
  }
  return {};
}

// Bytes a leaf may take besides its text: a space, `r#` or the punct.
constexpr size_t kLeafExtra = 3;

// Needs word_text(t).size() + kLeafExtra bytes of room.
void append_leaf(Writer& out, const TokenTree& t) {
  switch (t.kind()) {
    case TokenKind::Ident:
      if (t.is_raw()) out.put("r#");
      out.put(t.ident_text());
      break;
    case TokenKind::Punct:
      out.put(t.punct_char());
      break;
    case TokenKind::Literal:
      out.put(t.literal_text());
      break;
    case TokenKind::Group:
      break;
  }
}

// Whether `a` directly followed by `b` could lex as something else. Only
// puncts and words can merge; a delimiter between them never does.
enum class Glue : uint8_t { Free, MustTouch, MustSeparate };

// What decides a token's glue, as one small number: its kind, the punct
// characters that matter, and a punct's spacing. A group is None.
enum GlueClass : uint8_t { kGcNone, kGcIdent, kGcNumber, kGcLiteral, kGcQuote, kGcSlash, kGcStar, kGcHash, kGcDot, kGcPunct };
constexpr uint8_t kGcJoint = 6;  // added to a punct's class when it is Joint
constexpr size_t kGlueClasses = kGcPunct + kGcJoint + 1;

constexpr auto kPunctClass = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kGcPunct);
  table['\''] = kGcQuote;
  table['/'] = kGcSlash;
  table['*'] = kGcStar;
  table['#'] = kGcHash;
  table['.'] = kGcDot;
  return table;
}();

uint8_t literal_class(const TokenTree& t) {
  return t.lit_kind() == LitKind::Integer || t.lit_kind() == LitKind::Float ? kGcNumber : kGcLiteral;
}

uint8_t punct_class(const TokenTree& t) {
  return static_cast<uint8_t>(kPunctClass[static_cast<unsigned char>(t.punct_char())] +
                              (t.spacing() == Spacing::Joint ? kGcJoint : 0));
}

uint8_t glue_class(const TokenTree& t) {
  switch (t.kind()) {
    case TokenKind::Ident: return kGcIdent;
    case TokenKind::Literal: return literal_class(t);
    case TokenKind::Punct: return punct_class(t);
    case TokenKind::Group: break;
  }
  return kGcNone;
}

// The glue of every pair of classes, worked out once.
constexpr auto kGlue = [] {
  std::array<std::array<Glue, kGlueClasses>, kGlueClasses> table{};
  auto is_punct = [](size_t c) { return c >= kGcQuote; };
  auto ch = [](size_t c) { return c > kGcPunct ? c - kGcJoint : c; };
  auto is_word = [](size_t c) { return c == kGcIdent || c == kGcNumber || c == kGcLiteral; };
  for (size_t a = 0; a < kGlueClasses; ++a) {
    for (size_t b = 0; b < kGlueClasses; ++b) {
      Glue g = Glue::Free;
      if (is_punct(a)) {
        if (ch(a) == kGcQuote) {
          g = b == kGcIdent ? Glue::MustTouch : Glue::Free;
        } else if (is_punct(b)) {
          bool joint = a > kGcPunct;
          if (ch(b) == kGcQuote) {
            g = joint ? Glue::MustTouch : Glue::MustSeparate;
          } else if (!joint) {
            g = Glue::MustSeparate;
          } else if (ch(a) == kGcSlash && (ch(b) == kGcSlash || ch(b) == kGcStar)) {
            g = Glue::MustSeparate;  // `//` and `/*` would open a comment
          } else {
            g = Glue::MustTouch;
          }
        }
      } else if (is_word(a)) {
        if (is_word(b) || (is_punct(b) && (ch(b) == kGcHash || ch(b) == kGcQuote))) {
          g = Glue::MustSeparate;  // `r#x`, `b'x`
        } else if (a == kGcNumber && is_punct(b) && ch(b) == kGcDot) {
          g = Glue::MustSeparate;  // `1` `.` would read as the float `1.`
        }
      }
      table[a][b] = g;
    }
  }
  return table;
}();

// ---- Plain printer --------------------------------------------------------

struct PlainFrame {
  const TokenStream* ts;
  size_t i;
  char close;
};

}  // namespace

std::string print_tokens(const TokenStream& tokens) {
  Writer out(tokens.size() * 4);
  std::vector<PlainFrame> stack;
  stack.push_back({&tokens, 0, 0});
  uint8_t last = kGcNone;  // the glue class of the leaf just printed; None after a delimiter
  bool fresh = true;       // nothing printed yet in this group
  while (!stack.empty()) {
    PlainFrame& f = stack.back();
    if (f.i == f.ts->size()) {
      char close = f.close;
      stack.pop_back();
      if (close) {
        out.room(1);
        out.put(close);
        last = kGcNone;
        fresh = false;
      }
      continue;
    }
    const TokenTree& t = (*f.ts)[f.i++];
    bool space = !fresh;
    const uint8_t cls = glue_class(t);
    Glue g = kGlue[last][cls];
    if (g == Glue::MustTouch) {
      space = false;
    } else if (g == Glue::MustSeparate) {
      space = true;
    } else if (last > kGcPunct) {
      space = false;  // after a Joint punct
    }
    if (t.is_group() && t.delimiter() == Delimiter::None) {
      // Transparent: its contents continue this line of tokens.
      stack.push_back({&t.stream(), 0, 0});
      continue;
    }
    out.room(word_text(t).size() + kLeafExtra);
    if (space) out.put(' ');
    if (t.is_group()) {
      out.put(open_char(t.delimiter()));
      last = kGcNone;
      fresh = true;
      stack.push_back({&t.stream(), 0, close_char(t.delimiter())});
      continue;
    }
    append_leaf(out, t);
    last = cls;
    fresh = false;
  }
  return out.take();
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

// A line break with the deepest indentation; a newline copies a prefix.
constexpr auto kNewline = [] {
  std::array<char, 1 + kMaxIndent * 4> line{};
  line[0] = '\n';
  for (size_t i = 1; i < line.size(); ++i) line[i] = ' ';
  return line;
}();

// Room for a separator, a delimiter and a newline after it, plus a space.
constexpr size_t kRoom = 2 * kNewline.size() + 4;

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

constexpr size_t kMaxKeyword = 11;

// The keywords by first character and length: at most two share both,
// each as its index in kKeywords plus one (0 for none).
constexpr auto kByStart = [] {
  std::array<std::array<std::array<uint8_t, 2>, kMaxKeyword + 1>, 128> table{};
  for (size_t k = 0; k < kKeywordCount; ++k) {
    auto& slot = table[static_cast<unsigned char>(kKeywords[k][0])][kKeywords[k].size()];
    if (slot[1] != 0) throw "three keywords share a first character and a length";
    slot[slot[0] == 0 ? 0 : 1] = static_cast<uint8_t>(k + 1);
  }
  return table;
}();

// An identifier's keyword bit, or 0 for any other identifier: a table
// lookup and at most two comparisons. Asked once per token: levels keep
// the bits of the tokens before. Inlined: a call costs as much as a miss.
[[gnu::always_inline]] inline uint64_t kw_bit(std::string_view text) {
  if (text.size() < 2 || text.size() > kMaxKeyword) return 0;
  auto c = static_cast<unsigned char>(text[0]);
  if (c >= 128) return 0;
  for (uint8_t k : kByStart[c][text.size()]) {
    if (k == 0) break;
    // A plain loop: the words are short, and a call would cost more.
    const char* word = kKeywords[k - 1].data();
    size_t i = 1;
    while (i < text.size() && word[i] == text[i]) ++i;
    if (i == text.size()) return uint64_t{1} << (k - 1);
  }
  return 0;
}

uint64_t kw_bit(const TokenTree& t) { return t.is_raw() ? 0 : kw_bit(t.ident_text()); }

// Keywords after which `(`, `[`, `::` and operators start something new.
constexpr uint64_t kSpacedKw =
    kws({"as", "break", "const", "continue", "dyn", "else", "enum", "extern", "fn", "for", "if", "impl",
         "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return", "static", "struct",
         "trait", "type", "union", "unsafe", "use", "where", "while", "yield", "async", "box"});
// Keywords that name a path's start and so act as operands.
constexpr uint64_t kPathKw = kws({"self", "Self", "super", "crate"});
// Keywords after which a brace group is a block of items or statements.
constexpr uint64_t kBlockKw =
    kws({"struct", "enum", "union", "impl", "trait", "mod", "fn", "match", "extern", "macro_rules"});
constexpr uint64_t kStmtKw =
    kws({"let", "fn", "impl", "struct", "enum", "union", "mod", "use", "trait", "pub", "match", "loop",
         "while", "for", "return", "extern", "static", "type", "macro_rules"});
// Statements that may end at their block.
constexpr uint64_t kBlockLikeKw = kws({"match", "if", "while", "loop", "for", "unsafe"});

// An operator as its characters packed into a number, first in the low byte,
// so that it is found once and then compared cheaply.
consteval uint32_t op_code(std::string_view s) {
  uint32_t code = 0;
  for (size_t i = 0; i < s.size(); ++i) code |= uint32_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return code;
}

uint32_t char_code(char c, int at) { return uint32_t{static_cast<unsigned char>(c)} << (8 * at); }

bool is_op3(uint32_t code) {
  return code == op_code("<<=") || code == op_code(">>=") || code == op_code("...") || code == op_code("..=");
}

bool is_op2(uint32_t code) {
  switch (code) {
    case op_code("::"): case op_code("->"): case op_code("=>"): case op_code("=="): case op_code("!="):
    case op_code("<="): case op_code(">="): case op_code("&&"): case op_code("||"): case op_code("+="):
    case op_code("-="): case op_code("*="): case op_code("/="): case op_code("%="): case op_code("^="):
    case op_code("&="): case op_code("|="): case op_code("<<"): case op_code(">>"): case op_code(".."):
      return true;
    default:
      return false;
  }
}

// What a token wants of the one after it.
struct Wants {
  bool tight = false;  // to touch it
  bool space = false;
  bool newline = false;
  bool generic_close = false;  // not a wish: the token is a `>` closing generics
};

struct Level {
  const TokenTree* cur = nullptr;  // the next token to print
  const TokenTree* end = nullptr;
  // Context at this level.
  const TokenTree* prev = nullptr;
  const TokenTree* prev2 = nullptr;
  uint64_t prev_kw = 0;     // kw_bit of prev (0 for a group)
  uint64_t prev2_kw = 0;
  int depth = 0;            // indentation of lines inside a block
  int close_indent = 0;     // indentation of the line holding `}`
  int angle = 0;            // open generic brackets
  Wants prev_wants;
  uint8_t op_left = 0;      // puncts still to come of the current operator
  Delimiter delim = Delimiter::None;
  bool is_group = false;
  bool block = false;       // one statement or item per line
  bool padded = false;      // a space inside the braces: `{ x }`
  bool block_kw = false;    // an item header that takes a block is open
  bool in_use = false;      // inside a `use` declaration
  bool in_where = false;    // inside a where clause
  bool attr = false;        // a `#` (or `#!`) waits for its brackets
  bool closure = false;     // between the bars of closure parameters
  bool block_like = false;  // the statement began with `match`, `if`, a loop or `unsafe`

  void shift(const TokenTree* t, uint64_t kw) {
    prev2 = prev;
    prev2_kw = prev_kw;
    prev = t;
    prev_kw = kw;
  }
};

// Whether the next token of a block starts a statement or an item.
bool at_stmt_start(const Level& l) { return l.block && (!l.prev || l.prev_wants.newline); }

// The fragment specifiers of macro_rules matchers, as in `$x:ty`.
bool is_fragment_specifier(const TokenTree* t) {
  if (!t || !t->is_ident() || t->is_raw()) return false;
  static constexpr std::string_view kinds[] = {"block", "expr", "expr_2021", "ident", "item", "lifetime", "literal",
                                               "meta", "pat", "pat_param", "path", "stmt", "tt", "ty", "vis"};
  return std::find(std::begin(kinds), std::end(kinds), t->ident_text()) != std::end(kinds);
}

bool operand_end(const Level& l, bool stmt_start) {
  const TokenTree* p = l.prev;
  if (!p || stmt_start) return false;
  if (p->is_literal()) return true;
  if (p->is_ident()) return !(l.prev_kw & kSpacedKw) || (l.prev_kw & kPathKw);
  if (p->is_group()) return true;
  if (p->is_punct('?')) return true;
  if (p->is_punct('>') && l.prev_wants.generic_close) return true;
  return false;
}

bool has_stmt_content(const TokenStream& ts) {
  for (size_t i = 0; i < ts.size(); ++i) {
    const TokenTree& t = ts[i];
    if (t.is_punct(';') || t.is_punct('#')) return true;
    if (t.is_punct('=') && t.spacing() == Spacing::Joint && i + 1 < ts.size() && ts[i + 1].is_punct('>')) return true;
    if (t.is_group(Delimiter::Brace)) return true;
    if (t.is_ident() && (kw_bit(t) & kStmtKw)) return true;
  }
  return false;
}

class Pretty {
 public:
  // A guess at the output's size, from the pieces the host prints.
  explicit Pretty(const TokenStream& ts) : out_(ts.size() * 64) {
    levels_.reserve(32);
    Level top;
    top.cur = ts.trees().data();
    top.end = top.cur + ts.size();
    top.block = true;
    levels_.push_back(top);
  }

  std::string run();

 private:
  // These write without asking for room: their callers did.
  void newline(int indent) {
    // Deeper levels share one indentation, so output stays linear in size.
    out_.put(std::string_view(kNewline.data(), 1 + static_cast<size_t>(std::min(indent, kMaxIndent)) * 4));
    line_indent_ = indent;
  }
  void separate(Sep sep, int indent) {
    if (sep == Sep::Space) out_.put(' ');
    if (sep == Sep::Newline) newline(indent);
  }
  // Applies what the previous leaf and `t` require of each other.
  Sep constrain(Sep sep, const TokenTree& t, uint8_t t_class, const Level& l) const;
  void leaf(Level& l, const TokenTree& t);
  void open(Level& l, const TokenTree& t);
  void close();
  // The separator before punct `t` (None is firm; Space gives way to the
  // previous token's wishes) and what `t` wants after it.
  Sep decide_punct(Level& l, const TokenTree& t, bool stmt_start, Wants& wants);

  std::vector<Level> levels_;
  Writer out_;
  const TokenTree* last_ = nullptr;  // the leaf just printed; null after a delimiter
  uint8_t last_class_ = kGcNone;     // its glue class
  bool any_ = false;
  int line_indent_ = 0;
};

Sep Pretty::constrain(Sep sep, const TokenTree& t, uint8_t t_class, const Level& l) const {
  Glue g = kGlue[last_class_][t_class];
  if (g == Glue::MustTouch) return Sep::None;
  if (g == Glue::MustSeparate && sep == Sep::None) {
    // An integer may touch `..` and `.name`: neither makes it a float.
    if (last_->is_literal() && last_->lit_kind() == LitKind::Integer && t.is_punct('.')) {
      if (l.cur != l.end) {
        const TokenTree& n = *l.cur;  // the token after `t`
        if (t.spacing() == Spacing::Joint && n.is_punct('.')) return Sep::None;
        if (t.spacing() == Spacing::Alone && n.is_ident()) return Sep::None;
      }
    }
    return Sep::Space;
  }
  return sep;
}

Sep Pretty::decide_punct(Level& l, const TokenTree& t, bool stmt_start, Wants& wants) {
  // The operator that starts here: the longest known one along the Joint run.
  const TokenTree* after = l.cur;  // the token after `t`
  const size_t left = static_cast<size_t>(l.end - after);
  const char c = t.punct_char();
  uint32_t op = char_code(c, 0);
  uint8_t len = 1;
  if (t.spacing() == Spacing::Joint && c != '\'' && left >= 1 && after[0].is_punct()) {
    const TokenTree& second = after[0];
    uint32_t two = op | char_code(second.punct_char(), 1);
    if (second.spacing() == Spacing::Joint && left >= 2 && after[1].is_punct()) {
      uint32_t three = two | char_code(after[1].punct_char(), 2);
      if (is_op3(three)) {
        op = three;
        len = 3;
      }
    }
    if (len == 1 && is_op2(two)) {
      op = two;
      len = 2;
    }
  }
  l.op_left = static_cast<uint8_t>(len - 1);
  const bool operand = operand_end(l, stmt_start);
  const TokenTree* prev = l.prev;
  const TokenTree* next = len - 1u < left ? &after[len - 1] : nullptr;
  Sep before = Sep::Space;
  wants = Wants{};
  // By the first character; each case tries its operator's forms in turn
  // and otherwise spaces it as a binary operator.
  switch (c) {
    case ',':
    case ';':
      before = Sep::None;
      if (l.block && (c == ';' || (l.angle == 0 && !l.in_where && !l.closure))) {
        wants.newline = true;
      } else {
        wants.space = true;
      }
      if (c == ';') {
        l.angle = 0;
        l.in_use = false;
        l.in_where = false;
        l.block_kw = false;
        l.closure = false;
      }
      break;
    case '.':  // `.`, `..`, `...`, `..=`
      before = (operand || (prev && prev->is_punct() && l.prev_wants.tight)) && !(l.prev_kw & kSpacedKw)
                   ? Sep::None
                   : Sep::Space;
      wants.tight = true;
      break;
    case ':':
      if (op == op_code("::")) {
        before = (prev && ((prev->is_ident() && !(l.prev_kw & kSpacedKw)) || prev->is_punct('>'))) ? Sep::None
                                                                                                  : Sep::Space;
        wants.tight = true;
      } else {
        before = Sep::None;
        // `$x:ty` in a matcher touches; a field `$x: T` does not.
        if (prev && prev->is_ident() && l.prev2 && l.prev2->is_punct('$') && is_fragment_specifier(next)) {
          wants.tight = true;
        } else {
          wants.space = true;
        }
      }
      break;
    case '*':
    case '+':
      if (len == 1 && prev && prev->is_group(Delimiter::Parenthesis) && l.prev2 && l.prev2->is_punct('$')) {
        before = Sep::None;  // the repetition of `$(...)*`
        wants.space = true;
      } else if (op == op_code("*") && !operand) {
        wants.tight = true;  // a dereference
      } else {
        wants.space = true;
      }
      break;
    case '?':
      if (operand) {
        before = Sep::None;
        wants.space = true;
      } else {
        wants.tight = true;  // `?Sized`
      }
      break;
    case '!':
      if (op == op_code("!") && operand && prev->is_ident()) {
        before = Sep::None;  // a macro call
        if (next && next->is_group() && !next->is_group(Delimiter::Brace)) {
          wants.tight = true;
        } else {
          wants.space = true;
        }
      } else if (op == op_code("!") && l.attr) {
        before = Sep::None;  // `#!`
        wants.tight = true;
      } else if (op == op_code("!") && !operand) {
        wants.tight = true;
      } else {
        wants.space = true;
      }
      break;
    case '#':
    case '$':
      wants.tight = true;
      if (c == '#') l.attr = true;
      break;
    case '\'':
      wants.tight = true;
      break;
    case '&':
      if ((op == op_code("&") || op == op_code("&&")) && !operand) {
        wants.tight = true;  // a reference
      } else {
        wants.space = true;
      }
      break;
    case '-':
      if (op == op_code("-") && !operand) {
        wants.tight = true;  // a negation
      } else {
        wants.space = true;
      }
      break;
    case '|':
      if (op == op_code("|=")) {
        wants.space = true;
      } else if (l.closure && op == op_code("|")) {
        before = Sep::None;
        wants.space = true;
        l.closure = false;
      } else if (!operand && op == op_code("|")) {
        wants.tight = true;
        l.closure = true;
      } else {
        wants.space = true;
      }
      break;
    case '<':
      if (op == op_code("<") &&
          (!operand || (prev && prev->is_punct(':')) ||
           (prev && prev->is_ident() &&
            ((l.prev_kw & kws({"impl", "for"})) ||
             (l.prev2_kw & kws({"fn", "struct", "enum", "union", "trait", "type"})) ||
             (!prev->ident_text().empty() && prev->ident_text()[0] >= 'A' && prev->ident_text()[0] <= 'Z'))))) {
        // A generic list opens.
        before = operand || (prev && prev->is_punct(':')) || (l.prev_kw & kws({"impl", "for"})) ? Sep::None
                                                                                               : Sep::Space;
        wants.tight = true;
        ++l.angle;
      } else {
        wants.space = true;
      }
      break;
    case '>':
      if (l.angle > 0 && (op == op_code(">") || op == op_code(">>"))) {
        before = Sep::None;
        wants.generic_close = true;
        int closes = op == op_code(">>") ? 2 : 1;
        l.angle = closes > l.angle ? 0 : l.angle - closes;
        if (next && (next->is_group(Delimiter::Parenthesis) || next->is_punct(':') || next->is_punct('>') ||
                     next->is_punct(',') || next->is_punct(';') || next->is_punct('.'))) {
          wants.tight = true;
        } else {
          wants.space = true;
        }
      } else {
        wants.space = true;
      }
      break;
    default:
      wants.space = true;  // a binary operator
      if (op == op_code("=>")) {
        l.angle = 0;
        l.closure = false;
      }
      break;
  }
  if (c != '#' && !(op == op_code("!") && l.attr)) l.attr = false;
  return before;
}

void Pretty::leaf(Level& l, const TokenTree& t) {
  // What the kind decides, found in one switch.
  std::string_view text;
  uint64_t kw = 0;
  uint8_t cls = kGcNone;
  switch (t.kind()) {
    case TokenKind::Ident:
      text = t.ident_text();
      if (!t.is_raw()) kw = kw_bit(text);
      cls = kGcIdent;
      break;
    case TokenKind::Literal:
      text = t.literal_text();
      cls = literal_class(t);
      break;
    case TokenKind::Punct:
      cls = punct_class(t);
      break;
    case TokenKind::Group:
      break;
  }
  const bool stmt_start = at_stmt_start(l);
  if (stmt_start) l.block_like = (kw & kBlockLikeKw) != 0;
  Sep before = Sep::Space;
  Wants wants;
  if (l.op_left > 0) {
    // Inside an operator: its puncts touch and share what it wants after.
    --l.op_left;
    before = Sep::None;
    wants = l.prev_wants;
  } else if (t.is_punct()) {
    before = decide_punct(l, t, stmt_start, wants);
  } else {
    if (kw & kws({"use"})) l.in_use = true;
    if (kw & kws({"where"})) l.in_where = true;
    if (kw & kBlockKw) l.block_kw = true;
    l.attr = false;
  }
  Sep sep;
  if (!l.prev) {
    sep = Sep::None;
  } else if (l.prev_wants.newline) {
    sep = Sep::Newline;
  } else if (before == Sep::None || l.prev_wants.tight) {
    sep = Sep::None;
  } else {
    sep = Sep::Space;
  }
  out_.room(kRoom + text.size());
  if (any_) separate(constrain(sep, t, cls, l), l.depth);
  if (cls >= kGcQuote) {
    out_.put(t.punct_char());
  } else {
    if (t.is_raw()) out_.put("r#");
    out_.put(text);
  }
  any_ = true;
  last_ = &t;
  last_class_ = cls;
  l.shift(&t, kw);
  l.prev_wants = wants;
}

void Pretty::open(Level& l, const TokenTree& t) {
  Delimiter d = t.delimiter();
  if (d == Delimiter::None) {
    // Transparent: the contents print as if they stood here.
    Level inner = l;
    inner.cur = t.stream().trees().data();
    inner.end = inner.cur + t.stream().size();
    inner.is_group = true;
    inner.delim = d;
    l.shift(&t, 0);
    l.prev_wants = Wants{};
    l.op_left = 0;
    levels_.push_back(inner);  // last: it may move `l`
    return;
  }
  Sep before = Sep::Space;
  if (!l.prev) {
    before = Sep::None;
  } else if (l.prev_wants.newline) {
    before = Sep::Newline;
  } else if (l.prev_wants.tight) {
    before = Sep::None;
  } else if (d != Delimiter::Brace) {
    const TokenTree* p = l.prev;
    // A lifetime is never called or indexed: `&'a [T]`, `&'a (A, B)`; a
    // function pointer type is `fn(A) -> B`.
    bool lifetime = l.prev2 && l.prev2->is_punct('\'');
    if ((p->is_ident() && !lifetime && (!(l.prev_kw & kSpacedKw) || (l.prev_kw & (kPathKw | kws({"pub"}))))) ||
        (d == Delimiter::Parenthesis && (l.prev_kw & kws({"fn"}))) ||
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
  out_.room(kRoom);
  // Nothing merges with a delimiter, so what the previous leaf needs of
  // its successor does not apply here.
  if (any_) separate(before, l.depth);
  out_.put(open_char(d));
  any_ = true;
  last_ = nullptr;
  last_class_ = kGcNone;
  l.shift(&t, 0);
  l.prev_wants = Wants{};
  l.prev_wants.newline = l.block && is_attr;  // an attribute takes its own line

  const int depth = block ? line_indent_ + 1 : l.depth;
  const bool padded = !block && d == Delimiter::Brace && !t.stream().empty();
  const int close_indent = line_indent_;
  if (block) {
    newline(depth);
  } else if (padded) {
    out_.put(' ');
  }
  // Last: it may move `l`.
  Level& inner = levels_.emplace_back();
  inner.cur = t.stream().trees().data();
  inner.end = inner.cur + t.stream().size();
  inner.delim = d;
  inner.is_group = true;
  inner.block = block;
  inner.padded = padded;
  inner.close_indent = close_indent;
  inner.depth = depth;
}

// Ends the innermost level, whose tokens are all printed.
void Pretty::close() {
  const Level& done = levels_.back();
  Level* parent = levels_.size() > 1 ? &levels_[levels_.size() - 2] : nullptr;
  if (!done.is_group || !parent) {
    levels_.pop_back();
    return;
  }
  if (done.delim == Delimiter::None) {
    // The level below carries on after the transparent group's contents.
    if (done.prev) {
      parent->prev = done.prev;
      parent->prev_kw = done.prev_kw;
    }
    parent->prev_wants = done.prev_wants;
    levels_.pop_back();
    return;
  }
  out_.room(kRoom);
  if (done.block) {
    newline(done.close_indent);
  } else if (done.padded) {
    out_.put(' ');
  }
  out_.put(close_char(done.delim));
  last_ = nullptr;
  last_class_ = kGcNone;
  // A block ends its statement, unless what follows continues it.
  if (done.delim == Delimiter::Brace && parent->block) {
    const TokenTree* n = parent->cur != parent->end ? parent->cur : nullptr;
    bool continues = n && ((n->is_punct() && !n->is_punct('#')) || (n->is_ident() && (kw_bit(*n) & kws({"else", "as"}))));
    // A statement like `match x {}` ends at its brace: a `*x`, `-1`,
    // `&x` or `<T>::f()` after it is the next statement.
    if (continues && parent->block_like &&
        (n->is_punct('*') || n->is_punct('-') || n->is_punct('&') || n->is_punct('<') || n->is_punct('!'))) {
      continues = false;
    }
    parent->prev_wants.newline = !continues;
    parent->block_kw = false;
    parent->in_use = false;
  }
  levels_.pop_back();
}

std::string Pretty::run() {
  while (!levels_.empty()) {
    Level& l = levels_.back();
    if (l.cur == l.end) {
      close();
      continue;
    }
    const TokenTree& t = *l.cur++;
    if (t.is_group()) {
      open(l, t);
    } else {
      leaf(l, t);
    }
  }
  return out_.take();
}

}  // namespace

std::string print_pretty(const TokenStream& tokens) { return Pretty(tokens).run(); }

}  // namespace tessoc

// Recursive-descent parser for FTL resources.
//
// Each entry is parsed deterministically; a fault sets `failed_`, every
// caller returns at once, and the entry loop turns the entry into Junk (no
// exceptions: a file of broken lines would spend its time unwinding). Where
// the grammar backtracks (a message keeps only the attributes that parse), we
// restore the position and keep the fault as a deferred error, so the Junk
// that the skipped lines become is annotated with the real fault instead of
// "this line starts no entry". A block placeable that does not parse fails
// its whole entry, as in the reference parser.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "fluent/fluent.h"

namespace tessoc::fluent {
namespace {

// Bounds native recursion. The count starts at 0 in an entry's patterns and grows by one for each
// placeable and each call argument list entered, so 100 nested braces parse and the 101st fails
// with TooDeeplyNested.
constexpr int kMaxDepth = 100;
constexpr std::size_t kNoPos = std::numeric_limits<std::size_t>::max();

// ASCII only, whatever the locale. These predicates take the int from at(), so the end of input
// (-1) fails all of them and scanning loops stop there by themselves.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_id_char(int c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Function names are upper case: a lower-case callee is a message reference.
bool is_callee(std::string_view name) {
  if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-')) return false;
  return true;
}

// Pieces of a pattern before the common indent is known.
struct TextPiece {
  // Points into the source, so no text is copied until the pieces are joined.
  std::string_view text;
  ByteSpan span;
};
// A run of line ends plus the spaces before the next content. `newlines` is already zero when the
// run comes first in the pattern, and `span` reaches from the first line end to the first byte of
// content.
struct IndentPiece {
  std::size_t newlines;
  std::size_t spaces;
  ByteSpan span;
};
using Piece = std::variant<TextPiece, IndentPiece, Placeable>;

class Parser {
 public:
  explicit Parser(std::string_view src) : src_(src) {}

  ParseResult run();

 private:
  std::string_view src_;
  std::size_t pos_ = 0;
  // The fault that ends the current attempt; callers return when set.
  bool failed_ = false;
  ParseError error_{};
  // Where the parser stood at that fault; the Junk runs on from its line.
  std::size_t stop_ = 0;
  // Fault of a backtracked attempt within the current entry.
  std::optional<ParseError> deferred_;
  std::size_t deferred_stop_ = 0;  // the furthest stop among backtracked attempts

  // Reading past the end gives -1, so lookahead such as `pos_ + 1` needs no bounds check. The cast
  // keeps bytes from 0x80 up positive; with a signed char, byte 0xFF would look like the end of
  // input.
  int at(std::size_t p) const { return p < src_.size() ? static_cast<unsigned char>(src_[p]) : -1; }
  int cur() const { return at(pos_); }
  bool eof() const { return pos_ >= src_.size(); }

  // Length of the line end (LF or CRLF) at `p`, 0 if there is none.
  std::size_t eol_len(std::size_t p) const {
    if (at(p) == '\n') return 1;
    if (at(p) == '\r' && at(p + 1) == '\n') return 2;
    return 0;
  }
  bool at_eol() const { return eol_len(pos_) > 0; }

  void fail(ErrorKind kind, std::size_t pos, std::string detail = {}) {
    failed_ = true;
    error_ = ParseError{kind, std::move(detail), ByteSpan{pos, pos + 1}};
    stop_ = pos_;
  }
  // Takes the fault of a failed attempt that is backtracked.
  ParseError recover() {
    failed_ = false;
    return std::move(error_);
  }
  bool expect(char c) {
    if (cur() != static_cast<unsigned char>(c)) {
      fail(ErrorKind::ExpectedToken, pos_, std::string(1, c));
      return false;
    }
    ++pos_;
    return true;
  }
  // Backtracks the failed attempt, keeping its fault.
  void defer() {
    const std::size_t stop = stop_;
    ParseError e = recover();
    if (!deferred_) deferred_stop_ = 0;
    deferred_stop_ = std::max(deferred_stop_, stop);
    if (!deferred_ || e.span.start > deferred_->span.start) deferred_ = std::move(e);
  }

  void skip_blank_inline() {
    while (cur() == ' ') ++pos_;
  }
  // Crosses line ends, unlike skip_blank_inline(). Callers that may need the line end again save
  // `pos_` first.
  void skip_blank() {
    for (;;) {
      if (cur() == ' ') {
        ++pos_;
      } else if (std::size_t n = eol_len(pos_)) {
        pos_ += n;
      } else {
        return;
      }
    }
  }
  // Whole blank lines only; a line of spaces followed by text is left alone.
  void skip_blank_block() {
    for (;;) {
      std::size_t q = pos_;
      while (at(q) == ' ') ++q;
      if (std::size_t n = eol_len(q)) {
        pos_ = q + n;
      } else {
        // Trailing spaces at the end of input count as blank. Without this the entry loop would
        // see a space there and turn it into Junk.
        if (q >= src_.size()) pos_ = q;
        return;
      }
    }
  }
  // Position of a `(` after optional blank, or kNoPos.
  std::size_t peek_call_open() const {
    std::size_t p = pos_;
    for (;;) {
      if (at(p) == ' ') {
        ++p;
      } else if (std::size_t n = eol_len(p)) {
        p += n;
      } else {
        break;
      }
    }
    return at(p) == '(' ? p : kNoPos;
  }

  std::size_t junk_end(std::size_t start, std::size_t stop) const;
  Comment parse_comment_line();
  Message parse_message();
  Term parse_term();
  Identifier parse_identifier();
  std::optional<Pattern> parse_pattern(int depth);
  std::vector<Attribute> parse_attributes();
  Placeable parse_placeable(int depth);
  Expression parse_inline(int depth);
  CallArguments parse_call_arguments(int depth);
  StringLiteral parse_string();
  NumberLiteral parse_number();
  SelectExpression parse_select(Expression selector, int depth);
  VariantKey parse_variant_key();
};

// Junk runs through the line where parsing stopped (`stop`) and every
// following line that does not start with `#`, `-` or a letter; lines
// between its start and that line belong to it whatever they start with, as
// in the reference parser (a call's arguments may stand on lines of their
// own). Lines end at LF only here.
std::size_t Parser::junk_end(std::size_t start, std::size_t stop) const {
  // The line end before the stop line, or the one ending the first line.
  std::size_t p = src_.rfind('\n', stop);
  if (p == std::string_view::npos || p < start) p = src_.find('\n', start);
  while (p != std::string_view::npos) {
    ++p;
    int c = at(p);
    if (c == -1 || c == '#' || c == '-' || is_alpha(c)) return p;
    p = src_.find('\n', p);
  }
  return src_.size();
}

ParseResult Parser::run() {
  ParseResult result;
  auto& body = result.resource.body;
  // End of the line end of the last entry when it is a comment, for joining
  // comment lines and attaching a comment to the entry right below it.
  std::size_t comment_end = kNoPos;

  for (;;) {
    skip_blank_block();
    if (eof()) break;
    const std::size_t start = pos_;
    std::optional<ParseError> from_previous = std::move(deferred_);
    const std::size_t previous_stop = from_previous ? deferred_stop_ : 0;
    deferred_.reset();
    int c = cur();
    std::variant<Message, Term> entry;
    if (c == '#') {
      Comment comment = parse_comment_line();
      if (!failed_) {
        if (std::size_t n = eol_len(pos_)) pos_ += n;
        Comment* last = body.empty() ? nullptr : std::get_if<Comment>(&body.back());
        if (last && comment_end == start && last->kind == comment.kind) {
          last->content += '\n';
          last->content += comment.content;
          last->span.end = comment.span.end;
        } else {
          body.emplace_back(std::move(comment));
        }
        comment_end = pos_;
        continue;
      }
    } else if (c == '-') {
      entry = parse_term();
    } else if (is_alpha(c)) {
      entry = parse_message();
    } else {
      fail(ErrorKind::ExpectedCharRange, pos_, "a-zA-Z");
    }
    if (!failed_) {
      if (std::size_t n = eol_len(pos_)) {
        pos_ += n;
      } else if (!eof()) {
        fail(ErrorKind::ExpectedToken, pos_, "\n");
      }
    }
    if (!failed_) {
      std::optional<Comment> above;
      if (comment_end == start) {
        Comment* last = std::get_if<Comment>(&body.back());
        if (last->kind == CommentKind::Comment) {
          above = std::move(*last);
          body.pop_back();
        }
      }
      comment_end = kNoPos;
      if (auto* m = std::get_if<Message>(&entry)) {
        m->comment = std::move(above);
        body.emplace_back(std::move(*m));
      } else {
        auto& t = std::get<Term>(entry);
        t.comment = std::move(above);
        body.emplace_back(std::move(t));
      }
    } else {
      // Where this entry's attempts and the one that left these lines over
      // stopped.
      const std::size_t stop = std::max({stop_, previous_stop, deferred_ ? deferred_stop_ : 0});
      // The furthest fault found on these lines, by this entry or by the
      // backtracked attempt of the previous one that left them over.
      ParseError error = recover();
      for (auto* other : {&deferred_, &from_previous})
        if (*other && (*other)->span.start > error.span.start) error = **other;
      deferred_.reset();
      const std::size_t end = junk_end(start, stop);
      // A fault found only after the Junk's lines points at their end.
      if (error.span.start > end) error.span = ByteSpan{end, end + 1};
      result.errors.push_back(error);
      Junk junk;
      junk.content = std::string(src_.substr(start, end - start));
      junk.annotations.push_back(std::move(error));
      junk.span = ByteSpan{start, end};
      body.emplace_back(std::move(junk));
      pos_ = end;
      comment_end = kNoPos;
    }
  }
  return result;
}

Comment Parser::parse_comment_line() {
  Comment comment;
  const std::size_t start = pos_;
  int level = 0;
  // Stops at three, so a fourth `#` is met by the test for a space below and "#### x" becomes
  // Junk.
  while (cur() == '#' && level < 3) {
    ++pos_;
    ++level;
  }
  comment.kind = level == 1 ? CommentKind::Comment
                 : level == 2 ? CommentKind::GroupComment
                              : CommentKind::ResourceComment;
  // A bare `#` line is a valid comment with empty content. Otherwise exactly one space is dropped,
  // and further spaces belong to the content.
  if (!eof() && !at_eol()) {
    if (!expect(' ')) return comment;
    const std::size_t text = pos_;
    while (!eof() && !at_eol()) ++pos_;
    comment.content = std::string(src_.substr(text, pos_ - text));
  }
  comment.span = ByteSpan{start, pos_};
  return comment;
}

Identifier Parser::parse_identifier() {
  if (!is_alpha(cur())) {
    fail(ErrorKind::ExpectedCharRange, pos_, "a-zA-Z");
    return {};
  }
  const std::size_t start = pos_;
  while (is_id_char(cur())) ++pos_;
  return Identifier{std::string(src_.substr(start, pos_ - start)), ByteSpan{start, pos_}};
}

Message Parser::parse_message() {
  Message m;
  const std::size_t start = pos_;
  m.id = parse_identifier();
  if (failed_) return m;
  skip_blank_inline();
  if (!expect('=')) return m;
  skip_blank_inline();
  m.value = parse_pattern(0);
  if (failed_) return m;
  m.attributes = parse_attributes();
  if (!m.value && m.attributes.empty()) {
    fail(ErrorKind::ExpectedMessageField, start, m.id.name);
    return m;
  }
  m.span = ByteSpan{start, m.attributes.empty() ? m.value->span.end : m.attributes.back().span.end};
  return m;
}

Term Parser::parse_term() {
  Term t;
  const std::size_t start = pos_;
  ++pos_;  // '-'
  t.id = parse_identifier();
  if (failed_) return t;
  skip_blank_inline();
  if (!expect('=')) return t;
  skip_blank_inline();
  auto value = parse_pattern(0);
  if (failed_) return t;
  if (!value) {
    fail(ErrorKind::ExpectedTermField, start, t.id.name);
    return t;
  }
  t.value = std::move(*value);
  t.attributes = parse_attributes();
  t.span = ByteSpan{start, t.attributes.empty() ? t.value.span.end : t.attributes.back().span.end};
  return t;
}

std::vector<Attribute> Parser::parse_attributes() {
  std::vector<Attribute> attrs;
  for (;;) {
    const std::size_t save = pos_;
    if (!at_eol()) break;
    skip_blank();
    if (cur() != '.') {
      pos_ = save;
      break;
    }
    Attribute attr;
    const std::size_t start = pos_++;
    attr.id = parse_identifier();
    std::optional<Pattern> value;
    if (!failed_) {
      skip_blank_inline();
      if (expect('=')) {
        skip_blank_inline();
        value = parse_pattern(0);
        if (!failed_ && !value) fail(ErrorKind::MissingValue, pos_);
      }
    }
    if (failed_) {
      defer();
      pos_ = save;
      break;
    }
    attr.value = std::move(*value);
    attr.span = ByteSpan{start, attr.value.span.end};
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

// A pattern from the current position; none when no element starts here.
std::optional<Pattern> Parser::parse_pattern(int depth) {
  std::vector<Piece> pieces;
  std::size_t common = kNoPos;

  for (;;) {
    int c = cur();
    if (c == -1) break;
    if (c == '{') {
      Placeable pl = parse_placeable(depth + 1);
      if (failed_) return {};
      pieces.emplace_back(std::move(pl));
      continue;
    }
    if (c == '}') {
      fail(ErrorKind::UnbalancedClosingBrace, pos_);
      return {};
    }
    if (at_eol()) {
      // Blank lines, then the indent of the next line with content.
      const std::size_t line_end = pos_;
      std::size_t p = pos_, q = pos_, newlines = 0;
      for (;;) {
        std::size_t n = eol_len(p);
        if (n == 0) break;
        p += n;
        ++newlines;
        q = p;
        while (at(q) == ' ') ++q;
        if (eol_len(q) == 0) break;
        p = q;
      }
      const std::size_t spaces = q - p;
      int next = at(q);
      bool placeable = next == '{';
      bool text = spaces > 0 && next != -1 && next != '}' && next != '[' && next != '*' && next != '.';
      if (!placeable && !text) break;
      IndentPiece indent{pieces.empty() ? 0 : newlines, spaces, ByteSpan{line_end, q}};
      pos_ = q;
      if (placeable) {
        Placeable pl = parse_placeable(depth + 1);
        if (failed_) return {};
        pieces.emplace_back(indent);
        pieces.emplace_back(std::move(pl));
      } else {
        pieces.emplace_back(indent);
      }
      if (spaces < common) common = spaces;
      continue;
    }
    const std::size_t start = pos_;
    while (!eof()) {
      int ch = cur();
      if (ch == '{' || ch == '}' || at_eol()) break;
      ++pos_;
    }
    pieces.emplace_back(TextPiece{src_.substr(start, pos_ - start), ByteSpan{start, pos_}});
  }
  if (pieces.empty()) return std::nullopt;

  // Remove the common indent and join adjacent text.
  Pattern pattern;
  auto& out = pattern.elements;
  auto add_text = [&out](std::string_view text, std::size_t newlines, std::size_t spaces, ByteSpan span) {
    TextElement* last = out.empty() ? nullptr : std::get_if<TextElement>(&out.back());
    if (!last) {
      out.emplace_back(TextElement{{}, span});
      last = &std::get<TextElement>(out.back());
    }
    last->value.append(newlines, '\n');
    last->value.append(spaces, ' ');
    last->value.append(text);
    last->span.end = span.end;
  };
  for (Piece& piece : pieces) {
    if (auto* text = std::get_if<TextPiece>(&piece)) {
      add_text(text->text, 0, 0, text->span);
    } else if (auto* indent = std::get_if<IndentPiece>(&piece)) {
      std::size_t spaces = indent->spaces - common;
      if (indent->newlines + spaces > 0) add_text({}, indent->newlines, spaces, indent->span);
    } else {
      out.emplace_back(std::move(std::get<Placeable>(piece)));
    }
  }
  if (auto* last = out.empty() ? nullptr : std::get_if<TextElement>(&out.back())) {
    std::size_t keep = last->value.find_last_not_of(' ');
    last->value.resize(keep == std::string::npos ? 0 : keep + 1);
    if (last->value.empty()) out.pop_back();
  }
  if (out.empty()) return std::nullopt;
  auto piece_span = [](const Piece& p) {
    return std::visit([](const auto& x) { return x.span; }, p);
  };
  pattern.span = ByteSpan{piece_span(pieces.front()).start, piece_span(pieces.back()).end};
  // A leading indent piece starts at the line end before the first line.
  if (auto* first = std::get_if<IndentPiece>(&pieces.front())) pattern.span.start = first->span.end - first->spaces;
  return pattern;
}

Placeable Parser::parse_placeable(int depth) {
  Placeable pl;
  if (depth > kMaxDepth) {
    fail(ErrorKind::TooDeeplyNested, pos_);
    return pl;
  }
  const std::size_t start = pos_;
  if (!expect('{')) return pl;
  skip_blank();
  Expression expr = parse_inline(depth);
  if (failed_) return pl;
  skip_blank();
  // Blank, line ends included, may stand between the selector and the arrow. Only the arrow tells
  // a select from a plain placeable, so the expression is parsed first and handed over as the
  // selector.
  if (cur() == '-' && at(pos_ + 1) == '>') {
    SelectExpression sel = parse_select(std::move(expr), depth);
    if (failed_) return pl;
    pl.expression = std::make_unique<Expression>(Expression{std::move(sel)});
  } else {
    // A term's attribute may be selected on but not printed, so this is checked only once the
    // arrow has been ruled out.
    if (auto* term = expr.as<TermReference>(); term && term->attribute) {
      fail(ErrorKind::TermAttributeAsPlaceable, term->span.start);
      return pl;
    }
    pl.expression = std::make_unique<Expression>(std::move(expr));
  }
  if (!expect('}')) return pl;
  pl.span = ByteSpan{start, pos_};
  return pl;
}

SelectExpression Parser::parse_select(Expression selector, int depth) {
  SelectExpression sel;
  const std::size_t sel_pos = selector.span().start;
  if (auto* m = selector.as<MessageReference>()) {
    fail(m->attribute ? ErrorKind::MessageAttributeAsSelector : ErrorKind::MessageReferenceAsSelector, sel_pos);
    return sel;
  }
  if (auto* t = selector.as<TermReference>(); t && !t->attribute) {
    fail(ErrorKind::TermReferenceAsSelector, sel_pos);
    return sel;
  }
  if (selector.as<Placeable>()) {
    fail(ErrorKind::ExpectedSimpleExpressionAsSelector, sel_pos);
    return sel;
  }

  pos_ += 2;  // "->"
  skip_blank_inline();
  const std::size_t list_pos = pos_;
  bool has_default = false;
  for (;;) {
    const std::size_t save = pos_;
    if (!at_eol()) break;
    skip_blank();
    int c = cur();
    if (c != '[' && c != '*') {
      pos_ = save;
      break;
    }
    Variant v;
    const std::size_t start = pos_;
    if (c == '*') {
      if (has_default) {
        fail(ErrorKind::MultipleDefaultVariants, pos_);
        return sel;
      }
      has_default = true;
      v.is_default = true;
      ++pos_;
    }
    v.key = parse_variant_key();
    if (failed_) return sel;
    skip_blank_inline();
    auto value = parse_pattern(depth);
    if (failed_) return sel;
    if (!value) {
      fail(ErrorKind::MissingValue, pos_);
      return sel;
    }
    v.value = std::move(*value);
    v.span = ByteSpan{start, v.value.span.end};
    sel.variants.push_back(std::move(v));
  }
  if (!has_default) {
    // The search for variants read the line end: the Junk goes on after it.
    pos_ += eol_len(pos_);
    fail(ErrorKind::MissingDefaultVariant, list_pos);
    return sel;
  }
  // The list ends with a line end; the placeable then closes after blank.
  std::size_t n = eol_len(pos_);
  if (n == 0) {
    fail(ErrorKind::ExpectedToken, pos_, "}");
    return sel;
  }
  pos_ += n;
  skip_blank();
  sel.span = ByteSpan{sel_pos, sel.variants.back().span.end};
  sel.selector = std::make_unique<Expression>(std::move(selector));
  return sel;
}

VariantKey Parser::parse_variant_key() {
  VariantKey key;
  if (!expect('[')) return key;
  skip_blank();
  int c = cur();
  if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) {
    key = parse_number();
  } else if (is_alpha(c)) {
    key = parse_identifier();
  } else {
    fail(ErrorKind::ExpectedCharRange, pos_, "a-zA-Z0-9");
  }
  if (failed_) return key;
  skip_blank();
  // The result is ignored here because a missing bracket sets `failed_`, which parse_select()
  // tests right after the call.
  expect(']');
  return key;
}

Expression Parser::parse_inline(int depth) {
  const std::size_t start = pos_;
  int c = cur();
  if (c == '"') return Expression{parse_string()};
  // Must come before the term case, as both can start with `-`: "-1" is a number and "-brand" a
  // term reference.
  if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) return Expression{parse_number()};
  if (c == '{') return Expression{parse_placeable(depth + 1)};  // the caller checks failed_
  if (c == '-') {
    ++pos_;
    TermReference t;
    t.id = parse_identifier();
    if (failed_) return {};
    if (cur() == '.') {
      ++pos_;
      t.attribute = parse_identifier();
      if (failed_) return {};
    }
    if (std::size_t open = peek_call_open(); open != kNoPos) {
      pos_ = open;
      t.arguments = parse_call_arguments(depth + 1);
      if (failed_) return {};
    }
    t.span = ByteSpan{start, pos_};
    return Expression{std::move(t)};
  }
  if (c == '$') {
    ++pos_;
    VariableReference v;
    v.id = parse_identifier();
    if (failed_) return {};
    v.span = ByteSpan{start, pos_};
    // The reference is still returned, but with `failed_` set, so callers drop it.
    if (peek_call_open() != kNoPos) fail(ErrorKind::ForbiddenCallee, start);
    return Expression{std::move(v)};
  }
  if (is_alpha(c)) {
    Identifier id = parse_identifier();
    if (cur() == '.') {
      ++pos_;
      // Members in a braced list are initialised from left to right, so the name is moved out
      // before the attribute is read.
      MessageReference m{std::move(id), parse_identifier(), {}};
      if (failed_) return {};
      m.span = ByteSpan{start, pos_};
      if (peek_call_open() != kNoPos) fail(ErrorKind::ForbiddenCallee, start);
      return Expression{std::move(m)};
    }
    if (std::size_t open = peek_call_open(); open != kNoPos) {
      if (!is_callee(id.name)) {
        fail(ErrorKind::ForbiddenCallee, start);
        return {};
      }
      pos_ = open;
      FunctionReference f{std::move(id), parse_call_arguments(depth + 1), {}};
      if (failed_) return {};
      f.span = ByteSpan{start, pos_};
      return Expression{std::move(f)};
    }
    MessageReference m{std::move(id), std::nullopt, {}};
    m.span = ByteSpan{start, pos_};
    return Expression{std::move(m)};
  }
  fail(ErrorKind::ExpectedInlineExpression, pos_);
  return {};
}

CallArguments Parser::parse_call_arguments(int depth) {
  CallArguments args;
  if (depth > kMaxDepth) {
    fail(ErrorKind::TooDeeplyNested, pos_);
    return args;
  }
  const std::size_t start = pos_;
  if (!expect('(')) return args;
  skip_blank();
  // Holds views of the source rather than of the stored names. Those strings move when
  // `args.named` grows, which could leave views into them dangling.
  std::unordered_set<std::string_view> names;
  while (cur() != ')') {
    const std::size_t arg_start = pos_;
    Expression expr = parse_inline(depth);
    if (failed_) return args;
    auto* ref = expr.as<MessageReference>();
    skip_blank();
    // An argument's name is first read as an expression. Only a bare message reference followed by
    // `:` is then taken as a name, so "f(a: 1)" has one named argument and "f(a)" one positional.
    if (ref && !ref->attribute && cur() == ':') {
      ++pos_;
      skip_blank();
      NamedArgument named;
      int c = cur();
      if (c == '"') {
        named.value = parse_string();
      } else if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) {
        named.value = parse_number();
      } else {
        fail(ErrorKind::ExpectedLiteral, pos_);
      }
      if (failed_) return args;
      named.span = ByteSpan{arg_start, pos_};
      named.name = std::move(ref->id);
      if (!names.insert(src_.substr(named.name.span.start, named.name.name.size())).second) {
        fail(ErrorKind::DuplicatedNamedArgument, arg_start, named.name.name);
        return args;
      }
      args.named.push_back(std::move(named));
      skip_blank();
    } else {
      if (!args.named.empty()) {
        fail(ErrorKind::PositionalArgumentFollowsNamed, arg_start);
        return args;
      }
      args.positional.push_back(std::move(expr));
    }
    // A comma may be followed directly by `)`, so "f(a,)" is accepted, whereas "f(,)" fails
    // because an expression is expected first.
    if (cur() == ',') {
      ++pos_;
      skip_blank();
    } else if (cur() != ')') {
      fail(ErrorKind::ExpectedToken, pos_, ")");
      return args;
    }
  }
  ++pos_;  // ')'
  args.span = ByteSpan{start, pos_};
  return args;
}

// Expects the cursor on the opening quote. Escapes are checked but not decoded: the value is the
// raw source between the quotes, backslashes included.
StringLiteral Parser::parse_string() {
  const std::size_t start = pos_++;
  for (;;) {
    int c = cur();
    if (c == -1 || at_eol()) {
      fail(ErrorKind::UnterminatedStringLiteral, start);
      return {};
    }
    if (c == '"') break;
    if (c == '\\') {
      const std::size_t esc = pos_++;
      int e = cur();
      if (e == '\\' || e == '"') {
        ++pos_;
      } else if (e == 'u' || e == 'U') {
        ++pos_;
        int digits = e == 'u' ? 4 : 6;
        for (int i = 0; i < digits; ++i) {
          if (!is_hex(cur())) {
            std::size_t end = pos_;
            if (!eof() && !at_eol() && cur() != '"') ++end;
            fail(ErrorKind::InvalidUnicodeEscapeSequence, esc, std::string(src_.substr(esc, end - esc)));
            return {};
          }
          ++pos_;
        }
      } else {
        std::size_t end = (e == -1 || at_eol()) ? pos_ : pos_ + 1;
        fail(ErrorKind::UnknownEscapeSequence, esc, std::string(src_.substr(esc, end - esc)));
        return {};
      }
      continue;
    }
    ++pos_;
  }
  StringLiteral s{std::string(src_.substr(start + 1, pos_ - start - 1)), {}};
  ++pos_;
  s.span = ByteSpan{start, pos_};
  return s;
}

// The number stays as written, so "1.50" keeps its final zero and no precision is lost. A point
// must be followed by a digit, so "1." fails.
NumberLiteral Parser::parse_number() {
  const std::size_t start = pos_;
  if (cur() == '-') ++pos_;
  if (!is_digit(cur())) {
    fail(ErrorKind::ExpectedCharRange, pos_, "0-9");
    return {};
  }
  while (is_digit(cur())) ++pos_;
  if (cur() == '.') {
    ++pos_;
    if (!is_digit(cur())) {
      fail(ErrorKind::ExpectedCharRange, pos_, "0-9");
      return {};
    }
    while (is_digit(cur())) ++pos_;
  }
  return NumberLiteral{std::string(src_.substr(start, pos_ - start)), ByteSpan{start, pos_}};
}

}  // namespace

ParseResult parse_fluent_resource(std::string_view text) { return Parser(text).run(); }

}  // namespace tessoc::fluent

// Fluent (FTL) resources: syntax tree, parser with error recovery, and a
// message bundle for one locale.
//
// Usage:
//
//   #include "fluent/fluent.h"
//   using namespace tessoc::fluent;
//
//   ParseResult parsed = parse_fluent_resource(text);   // never throws on input
//   for (const ParseError& e : parsed.errors)            // also kept in each Junk
//     report(e.display(), e.span.start, e.span.end);     // "Expected one of \"a-zA-Z\""
//
//   for (const Entry& entry : parsed.resource.body) {
//     const Message* msg = std::get_if<Message>(&entry);
//     if (!msg) continue;                                 // Term, Comment or Junk
//     if (msg->value)
//       for (const PatternElement& el : msg->value->elements)
//         if (auto* p = std::get_if<Placeable>(&el)) {
//           if (auto* ref = p->expression->as<MessageReference>()) use(ref->id.name);
//           if (auto* var = p->expression->as<VariableReference>()) use(var->id.name);
//         }
//     for (const Attribute& attr : msg->attributes) use(attr.id.name);
//   }
//
//   Bundle bundle("en-US");
//   for (const BundleError& e : bundle.add_resource(parsed.resource))   // borrows the resource
//     report(e.entry_kind_text(), e.id);                                // "message", "foo"
//   if (const Message* m = bundle.get_message("foo")) {
//     FormatArgs args{{"count", FormatValue::from_number(3)}};
//     std::vector<FormatError> errs;
//     std::string out = bundle.format_pattern(*m->value, &args, errs);
//   }
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tessoc::fluent {

// Half-open byte range [start, end) in the parsed text.
struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(ByteSpan, ByteSpan) = default;
};

// ---------------------------------------------------------------------------
// Parse errors

// In the order of their display texts.
enum class ErrorKind {
  ExpectedToken,                   // Expected a token starting with "{detail}"
  ExpectedCharRange,               // Expected one of "{detail}"
  ExpectedMessageField,            // Expected a message field for "{detail}"
  ExpectedTermField,               // Expected a term field for "{detail}"
  ForbiddenCallee,                 // Callee is not allowed here
  MissingDefaultVariant,           // The select expression must have a default variant
  MissingValue,                    // Expected a value
  MultipleDefaultVariants,         // A select expression can only have one default variant
  MessageReferenceAsSelector,      // Message references can't be used as a selector
  TermReferenceAsSelector,         // Term references can't be used as a selector
  MessageAttributeAsSelector,      // Message attributes can't be used as a selector
  TermAttributeAsPlaceable,        // Term attributes can't be used as a selector
  UnterminatedStringLiteral,       // Unterminated string literal
  PositionalArgumentFollowsNamed,  // Positional arguments must come before named arguments
  DuplicatedNamedArgument,         // The "{detail}" argument appears twice
  UnknownEscapeSequence,           // Unknown escape sequence
  InvalidUnicodeEscapeSequence,    // Invalid unicode escape sequence, "{detail}"
  UnbalancedClosingBrace,          // Unbalanced closing brace
  ExpectedInlineExpression,        // Expected an inline expression
  ExpectedSimpleExpressionAsSelector,  // Expected a simple expression as selector
  ExpectedLiteral,                 // Expected a string or number literal
  TooDeeplyNested,                 // Placeables are nested too deeply
};

struct ParseError {
  ErrorKind kind;
  // The character, expected characters, entry identifier, argument name or
  // escape sequence that the display text names; empty for the other kinds.
  std::string detail;
  // Where the fault was found. An error at one position covers the byte
  // there, [pos, pos + 1); at end of input that is [size, size + 1), so
  // `end` may be one past the text. `end > start` always holds.
  ByteSpan span;

  // The display text with `detail` filled in, first letter capitalised.
  std::string display() const;
};

// ---------------------------------------------------------------------------
// Syntax tree. Nodes own their text; spans point into the parsed text.
// Move-only (placeables hold their expression by unique_ptr).

struct Identifier {
  std::string name;  // a term's identifier is stored without its `-`
  ByteSpan span;
};

struct Expression;
struct Pattern;

// The source text between the quotes, escapes not resolved: `{"\""}` holds `\"`.
struct StringLiteral {
  std::string value;
  ByteSpan span;
  // The value with `\\`, `\"`, `\uXXXX` and `\UXXXXXX` resolved (UTF-8).
  std::string unescaped() const;
};

// The source text, e.g. "-01.0300".
struct NumberLiteral {
  std::string value;
  ByteSpan span;
};

struct NamedArgument {
  Identifier name;
  std::variant<StringLiteral, NumberLiteral> value;
  ByteSpan span;
};

struct CallArguments {
  std::vector<Expression> positional;  // inline expressions only
  std::vector<NamedArgument> named;
  ByteSpan span;  // from `(` to `)`
};

struct MessageReference {
  Identifier id;
  std::optional<Identifier> attribute;
  ByteSpan span;
};

struct TermReference {
  Identifier id;  // without the `-`
  std::optional<Identifier> attribute;
  std::optional<CallArguments> arguments;
  ByteSpan span;
};

struct VariableReference {
  Identifier id;  // without the `$`
  ByteSpan span;
};

struct FunctionReference {
  Identifier id;
  CallArguments arguments;
  ByteSpan span;
};

struct Placeable {
  std::unique_ptr<Expression> expression;  // never null in a parsed tree
  ByteSpan span;                           // from `{` to `}`
};

struct TextElement {
  std::string value;  // line ends normalised to "\n", common indent removed
  ByteSpan span;      // from its first source line to its last
};

using PatternElement = std::variant<TextElement, Placeable>;

struct Pattern {
  std::vector<PatternElement> elements;  // never empty in a parsed tree
  ByteSpan span;
};

using VariantKey = std::variant<Identifier, NumberLiteral>;

struct Variant {
  VariantKey key;
  Pattern value;
  bool is_default = false;
  ByteSpan span;
};

struct SelectExpression {
  std::unique_ptr<Expression> selector;  // an inline expression
  std::vector<Variant> variants;         // exactly one is the default
  ByteSpan span;
};

// An inline expression or a select expression. A select expression only
// stands directly in a Placeable; everywhere else the expression is inline.
struct Expression {
  std::variant<StringLiteral, NumberLiteral, MessageReference, TermReference, VariableReference,
               FunctionReference, Placeable, SelectExpression>
      node;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&node);
  }
  ByteSpan span() const;
};

struct Attribute {
  Identifier id;
  Pattern value;
  ByteSpan span;  // from `.` to the end of the value
};

enum class CommentKind { Comment, GroupComment, ResourceComment };  // #, ##, ###

struct Comment {
  CommentKind kind = CommentKind::Comment;
  std::string content;  // prefix and one following space removed; lines joined by "\n"
  ByteSpan span;
};

struct Message {
  Identifier id;
  std::optional<Pattern> value;     // absent only when there is an attribute
  std::vector<Attribute> attributes;
  std::optional<Comment> comment;   // a `#` comment directly above
  ByteSpan span;                    // from the identifier to the end of the last value
};

struct Term {
  Identifier id;  // without the `-`
  Pattern value;
  std::vector<Attribute> attributes;
  std::optional<Comment> comment;
  ByteSpan span;  // from the `-`
};

// Source that did not parse, kept verbatim up to the next line that starts
// with `#`, `-` or a letter (trailing blank lines included).
struct Junk {
  std::string content;
  // One error: the furthest fault found on these lines, moved to the end of
  // the Junk when it was found only on a later line.
  std::vector<ParseError> annotations;
  ByteSpan span;
};

using Entry = std::variant<Message, Term, Comment, Junk>;

struct Resource {
  std::vector<Entry> body;  // file order
};

struct ParseResult {
  Resource resource;
  std::vector<ParseError> errors;  // the Junk annotations in file order; empty when all parsed
};

// Parses a whole resource. Any byte sequence is accepted: faults become Junk
// entries and parsing continues with the next entry. Linear in the input.
ParseResult parse_fluent_resource(std::string_view text);

// ---------------------------------------------------------------------------
// Message bundle for one locale

enum class EntryKind { Message, Term };

// A message or term whose identifier an earlier one already defined (the
// earlier one is kept). Messages and terms share one namespace; a term is
// named without its `-`.
struct BundleError {
  EntryKind entry_kind;
  std::string id;
  ByteSpan span;  // the later entry's identifier in its resource
  const char* entry_kind_text() const { return entry_kind == EntryKind::Message ? "message" : "term"; }
};

// A value passed as an argument or produced by a literal.
struct FormatValue {
  enum class Kind { String, Number } kind = Kind::String;
  std::string text;    // the string, or the number as it is written out
  double number = 0;   // for numbers

  static FormatValue from_string(std::string s);
  static FormatValue from_number(double n);
  // Keeps the literal's digits for output ("1.50" stays "1.50").
  static FormatValue from_literal(std::string_view source);
};

using FormatArgs = std::map<std::string, FormatValue, std::less<>>;

enum class FormatErrorKind {
  UnknownMessage,    // detail: the message id
  UnknownTerm,       // detail: the term id, without `-`
  UnknownAttribute,  // detail: id.attr
  NoValue,           // detail: the message id
  UnknownVariable,   // detail: the variable name
  UnknownFunction,   // detail: the function name
  Cyclic,            // a pattern that references itself, directly or not
  TooComplex,        // expressions nested too deeply or too many placeables
};

struct FormatError {
  FormatErrorKind kind;
  std::string detail;
};

class Bundle {
 public:
  explicit Bundle(std::string locale) : locale_(std::move(locale)) {}
  const std::string& locale() const { return locale_; }

  // Registers every message and term of `resource`, which must outlive the
  // bundle. The first definition of an identifier is kept; each later one
  // gives a BundleError, in file order.
  std::vector<BundleError> add_resource(const Resource& resource);

  const Message* get_message(std::string_view id) const;
  const Term* get_term(std::string_view id) const;  // id without `-`
  bool has_message(std::string_view id) const { return get_message(id) != nullptr; }

  // Formats a pattern of a message, attribute, term or variant. Faults are
  // appended to `errors` and leave a readable marker in the output, such as
  // "{$name}" for an unknown variable, "{missing}" for an unknown message or
  // "{???}" for a cycle. `args` may be null.
  // Select expressions pick the variant whose key equals the selector (a
  // number matches by value or by its English plural category, one/other),
  // else the default. Functions are not provided: a call is reported.
  std::string format_pattern(const Pattern& pattern, const FormatArgs* args,
                             std::vector<FormatError>& errors) const;

  // When on, each placeable's output is wrapped in U+2068 ... U+2069.
  // Off by default.
  void set_use_isolating(bool on) { use_isolating_ = on; }

 private:
  struct Registered {
    EntryKind kind;
    const void* entry;  // Message or Term
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string locale_;
  std::unordered_map<std::string, Registered, Hash, std::equal_to<>> entries_;
  bool use_isolating_ = false;

  friend class Formatter;
};

// The attribute of `message` named `name`, or null.
const Attribute* find_attribute(const Message& message, std::string_view name);
const Attribute* find_attribute(const Term& term, std::string_view name);

}  // namespace tessoc::fluent

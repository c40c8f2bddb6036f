// `symbols!`: numbers the keywords, the symbols, the ten digits and the
// values read from the environment, and declares their constants and the
// interner prefill. Errors are collected and appended after the items, so
// the table is generated even from broken input.
#include "symbols.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "syntax/syntax.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros::symbols {

namespace {

using namespace tessoc::syntax;

// One `Name: "text"` entry. `value` goes into the prefill as it was written, while `text` is the
// decoded string that numbering and duplicate checks use.
struct Keyword {
  TokenTree name;
  TokenTree value;  // the string literal, as written
  std::string text;
};

// Where a symbol's text comes from. An unsupported expression is kept as `Rejected` rather than
// failing the parse, so the remaining symbols still get numbers and constants.
struct Value {
  enum class Kind { FromName, FromString, FromEnv, Rejected };
  Kind kind = Kind::FromName;
  std::string text;  // FromName, FromString: the text; FromEnv: the variable's name
  Span span;         // FromEnv: the `env!(..)` invocation; Rejected: the expression
};

struct Symbol {
  TokenTree name;
  Value value;
};

struct Input {
  SeparatedList<Keyword> keywords;
  SeparatedList<Symbol> symbols;
};

void expect_custom_keyword(ParseCursor& c, std::string_view word) {
  if (!c.peek_keyword(word)) c.fail("expected `" + std::string(word) + "`");
  c.next();
}

// The text is read from the literal before its token is moved into `value`; the other order would
// read a moved-from token.
Keyword parse_keyword(ParseCursor& c) {
  Keyword k;
  k.name = c.expect_ident();
  c.expect_punct1(':');
  LitStr lit = parse_next<LitStr>(c);
  k.text = string_value(lit);
  k.value = std::move(lit.token);
  return k;
}

// `env!("NAME")`: the variable's name; none for any other invocation.
std::optional<std::string> env_variable(const Macro& mac) {
  auto ident = path_single_ident(mac.path);
  if (!ident || !ident->is_keyword("env")) return std::nullopt;
  // A body that is not exactly one string literal, such as `env!("A", "B")`, gives no name, and
  // `parse_value` then marks the expression `Rejected`.
  try {
    return string_value(parse_whole<LitStr>(mac.body.stream()));
  } catch (const SpannedError&) {
    return std::nullopt;
  }
}

// A whole expression is parsed first and classified afterwards. `"a b"` becomes `FromString`,
// `env!("X")` becomes `FromEnv`, and `1 + 2` becomes `Rejected` with its span kept for the error.
// Byte strings and numbers are literals too, but end up `Rejected`.
Value parse_value(ParseCursor& c) {
  Expr expr = parse_next<Expr>(c);
  Value v;
  const TokenTree* lit = expr.literal();
  if (lit && lit->is_literal() && (lit->lit_kind() == LitKind::Str || lit->lit_kind() == LitKind::RawStr)) {
    v.kind = Value::Kind::FromString;
    v.text = string_value(*lit);
    return v;
  }
  v.span = node_span(expr);
  if (const Macro* mac = expr.macro()) {
    if (auto name = env_variable(*mac)) {
      v.kind = Value::Kind::FromEnv;
      v.text = std::move(*name);
      return v;
    }
  }
  v.kind = Value::Kind::Rejected;
  return v;
}

// Without a colon the symbol's text is its own name, and `kind` keeps its `FromName` default.
Symbol parse_symbol(ParseCursor& c) {
  Symbol s;
  s.name = c.expect_ident();
  if (c.eat_punct1(':')) {
    s.value = parse_value(c);
  } else {
    s.value.text = std::string(s.name.ident_text());
  }
  return s;
}

// Both sections are required, `Keywords` before `Symbols`; either may have an empty list.
Input parse_input(ParseCursor& c) {
  Input in;
  expect_custom_keyword(c, "Keywords");
  {
    GroupCursor g = parse_braced(c);
    in.keywords = parse_comma_list<Keyword>(g, parse_keyword);
  }
  expect_custom_keyword(c, "Symbols");
  {
    GroupCursor g = parse_braced(c);
    in.symbols = parse_comma_list<Symbol>(g, parse_symbol);
  }
  return in;
}

// Keeps problems in the order they were found. `take` moves the list out, so it comes last.
class Errors {
 public:
  void error(Span span, std::string message) { collected_.emplace_back(span, std::move(message)); }
  void add(SpannedError err) { collected_.push_back(std::move(err)); }
  std::vector<SpannedError> take() { return std::move(collected_); }

 private:
  std::vector<SpannedError> collected_;
};

// What is known of a text already in the table: its number, and where it was first named, for the
// second half of a duplicate report.
struct Predefined {
  uint32_t number;
  Span name_span;
};

// Hashes string views and strings alike, so lookups need no copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Maps each distinct text to its number. Numbers run from 0 without gaps in order of first
// insertion, so the size of the map is also the next free number.
class Entries {
 public:
  explicit Entries(size_t capacity) { by_text_.reserve(capacity); }

  // Aborts the expansion instead of letting the count wrap when it no longer fits the `u32` used
  // in the generated code.
  uint32_t len() const {
    if (by_text_.size() > std::numeric_limits<uint32_t>::max()) {
      abort_expansion("way too many symbols: more than " + std::to_string(std::numeric_limits<uint32_t>::max()) +
                      " distinct texts");
    }
    return static_cast<uint32_t>(by_text_.size());
  }

  const Predefined* find(std::string_view text) const {
    auto it = by_text_.find(text);
    return it == by_text_.end() ? nullptr : &it->second;
  }

  // A repeated text reports two errors, one at the new name and one at the earlier one, and
  // returns the earlier number without growing the table. If `a` was number 4, a second `a` gets 4
  // again and the next new text is unaffected.
  uint32_t insert(Span span, std::string_view text, Errors& errors) {
    if (const Predefined* prev = find(text)) {
      errors.error(span, "Symbol `" + std::string(text) + "` is duplicated");
      errors.error(prev->name_span, "location of previous definition");
      return prev->number;
    }
    uint32_t number = len();
    by_text_.emplace(std::string(text), Predefined{number, span});
    return number;
  }

 private:
  std::unordered_map<std::string, Predefined, TextHash, std::equal_to<>> by_text_;
};

}  // namespace

// Numbers are given in a fixed order: keywords, plain symbols, digits, then values read from the
// environment. With 2 keywords and 3 plain symbols, all distinct, the digits take 5 to 14, the
// base is 5, and the first new environment value gets 15. As long as nothing is duplicated, each
// text's place in `prefill` equals its number, so every insertion has to be paired with an
// `add_prefill`.
std::pair<TokenStream, std::vector<SpannedError>> symbols_with_errors(plugin::Host& host, TokenStream input) {
  static const TokenTemplate kConstant("pub const #name: Symbol = Symbol::new(#number);");
  static const TokenTemplate kOutput(R"(
      const SYMBOL_DIGITS_BASE: u32 = #base;
      #[doc = r" The number of predefined symbols; this is the first index for"]
      #[doc = r" extra pre-interned symbols in an Interner created via"]
      #[doc = r" [`Interner::with_extra_symbols`]."]
      pub const PREDEFINED_SYMBOLS_COUNT: u32 = #count;
      #[doc(hidden)]
      #[allow(non_upper_case_globals)]
      mod kw_generated {
          use super::Symbol;
          #keyword_constants
      }
      #[allow(non_upper_case_globals)]
      #[doc(hidden)]
      pub mod sym_generated {
          use super::Symbol;
          #symbol_constants
      }
      impl Interner {
          #[doc = r" Creates an `Interner` with the predefined symbols from the `symbols!` macro and"]
          #[doc = r" any extra symbols provided by external drivers such as Pellock"]
          pub(crate) fn with_extra_symbols(extra_symbols: &[&'static str]) -> Self {
              Interner::prefill(
                  &[#prefill],
                  extra_symbols,
              )
          }
      }
  )");

  Errors errors;
  Input in;
  try {
    in = parse_whole_with(input, parse_input);
  } catch (const SpannedError& err) {
    // Nothing parsed so far is kept. The empty input still yields the items, with the ten digits
    // alone: base 0 and count 10.
    errors.add(err);
    in = Input{};
  }

  TokenStream keyword_constants, symbol_constants, prefill;
  const TokenTree comma = TokenTree::punct(',');
  auto add_constant = [&](TokenStream& out, const TokenTree& name, uint32_t number) {
    kConstant.expand_into(out, {{"name", name}, {"number", make_int_literal(number, "u32")}});
  };
  auto add_prefill = [&](TokenTree literal) {
    prefill.push(std::move(literal));
    prefill.push(comma);
  };

  // Symbols with environment values are already counted in `symbols`, so adding 10 for the digits
  // covers all possible insertions.
  Entries entries(in.keywords.size() + in.symbols.size() + 10);

  for (const Keyword& k : in.keywords) {
    uint32_t number = entries.insert(k.name.span(), k.text, errors);
    add_prefill(k.value);
    add_constant(keyword_constants, k.name, number);
  }

  // Rejected symbols are reported here and get neither number nor constant.
  for (const Symbol& s : in.symbols) {
    switch (s.value.kind) {
      case Value::Kind::FromName:
      case Value::Kind::FromString: {
        uint32_t number = entries.insert(s.name.span(), s.value.text, errors);
        add_prefill(make_str_literal(s.value.text));
        add_constant(symbol_constants, s.name, number);
        break;
      }
      case Value::Kind::Rejected:
        errors.error(s.value.span,
                     "unsupported expression for symbol value; implement support for this in "
                     "compiler/tessoc_macros/src/symbols");
        break;
      case Value::Kind::FromEnv:
        break;  // numbered after the digits
    }
  }

  // The digits are inserted in one unbroken run, so that a digit's number can be computed from
  // `SYMBOL_DIGITS_BASE`. They get no named constants, and having no source position of their own
  // they use the call site.
  for (char d = '0'; d <= '9'; ++d) {
    const std::string_view digit(&d, 1);
    entries.insert(Span::call_site(), digit, errors);
    add_prefill(make_str_literal(digit));
  }

  for (const Symbol& s : in.symbols) {
    if (s.value.kind != Value::Kind::FromEnv) continue;
    // The missing host affects all environment symbols alike, so one error is reported and the
    // loop ends.
    if (!host.is_available()) {
      errors.error(Span::call_site(), "proc_macro::tracked_env is not available in unit test");
      break;
    }
    plugin::EnvVar var = host.env_var(s.value.text);
    if (!var.ok()) {
      errors.error(s.value.span, var.error_message());
      continue;
    }
    uint32_t number;
    // A value already in the table is not a duplicate error here, since the environment decides
    // it: the constant just shares the existing number. A variable holding `7` reuses the digit's
    // number and adds nothing to the prefill.
    if (const Predefined* known = entries.find(var.value())) {
      number = known->number;
    } else {
      add_prefill(make_str_literal(var.value()));
      number = entries.insert(s.name.span(), var.value(), errors);
    }
    add_constant(symbol_constants, s.name, number);
  }

  // The digit loop above runs whatever the input was, so this lookup always finds an entry.
  const uint32_t base = entries.find("0")->number;
  const uint32_t count = entries.len();
  TokenStream out = kOutput.expand({{"base", make_int_literal(base, "u32")},
                                    {"count", make_int_literal(count, "u32")},
                                    {"keyword_constants", keyword_constants},
                                    {"symbol_constants", symbol_constants},
                                    {"prefill", prefill}});
  return {std::move(out), errors.take()};
}

TokenStream symbols(plugin::Host& host, TokenStream input) {
  auto [out, errors] = symbols_with_errors(host, std::move(input));
  // The errors follow the items, so code that uses the constants still resolves them and the
  // reported problems are not buried under unknown names.
  for (const SpannedError& err : errors) out.extend(render_compile_error(err));
  return out;
}

}  // namespace tessoc::macros::symbols

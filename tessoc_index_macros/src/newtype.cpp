// newtype_index!: parsing the structure declaration, reading the special
// attributes and writing the index type.
#include "newtype.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/ast.h"
#include "syntax/cursor.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::index_macros {
namespace {

using syntax::Attribute;
using syntax::AttrMeta;
using syntax::Expr;
using syntax::ExprKind;
using syntax::ParseCursor;
using syntax::Visibility;

// The structure, its constants, the inherent members and the impls that are
// always present up to the optional Step impl.
constexpr std::string_view kHeadTemplate = R"tpl(
#(#kept_attrs)*
#[derive(Clone, Copy, PartialEq, Eq, Hash, #(#extra_derives,)*)]
#[cfg_attr(#gate_cfg, tessoc_layout_scalar_valid_range_end(#max))]
#[cfg_attr(#gate_cfg, tessoc_pass_by_value)]
#vis struct #name { private_use_as_methods_instead: u32, }
#(#consts)*
impl #name {
    #[doc = r" Maximum value the index can take, as a `u32`."]
    #vis const MAX_AS_U32: u32 = #max;
    #[doc = r" Maximum value the index can take."]
    #vis const MAX: Self = Self::from_u32(#max);
    #[doc = r" Zero value of the index."]
    #vis const ZERO: Self = Self::from_u32(0);
    #[doc = r" Creates a new index from a given `usize`."]
    #[doc = r""]
    #[doc = r" # Panics"]
    #[doc = r""]
    #[doc = r" Will panic if `value` exceeds `MAX`."]
    #[inline]
    #vis const fn from_usize(value: usize) -> Self {
        assert!(value <= (#max as usize));
        unsafe { Self::from_u32_unchecked(value as u32) }
    }
    #[doc = r" Creates a new index from a given `u32`."]
    #[doc = r""]
    #[doc = r" # Panics"]
    #[doc = r""]
    #[doc = r" Will panic if `value` exceeds `MAX`."]
    #[inline]
    #vis const fn from_u32(value: u32) -> Self {
        assert!(value <= #max);
        unsafe { Self::from_u32_unchecked(value) }
    }
    #[doc = r" Creates a new index from a given `u16`."]
    #[doc = r""]
    #[doc = r" # Panics"]
    #[doc = r""]
    #[doc = r" Will panic if `value` exceeds `MAX`."]
    #[inline]
    #vis const fn from_u16(value: u16) -> Self {
        let value = value as u32;
        assert!(value <= #max);
        unsafe { Self::from_u32_unchecked(value) }
    }
    #[doc = r" Creates a new index from a given `u32`."]
    #[doc = r""]
    #[doc = r" # Safety"]
    #[doc = r""]
    #[doc = r" The provided value must be less than or equal to the maximum value for the newtype."]
    #[doc = r" Providing a value outside this range is undefined due to layout restrictions."]
    #[doc = r""]
    #[doc = r" Prefer using `from_u32`."]
    #[inline]
    #vis const unsafe fn from_u32_unchecked(value: u32) -> Self {
        Self { private_use_as_methods_instead: value }
    }
    #[doc = r" Extracts the value of this index as a `usize`."]
    #[inline]
    #vis const fn index(self) -> usize { self.as_usize() }
    #[doc = r" Extracts the value of this index as a `u32`."]
    #[inline]
    #vis const fn as_u32(self) -> u32 { self.private_use_as_methods_instead }
    #[doc = r" Extracts the value of this index as a `usize`."]
    #[inline]
    #vis const fn as_usize(self) -> usize { self.as_u32() as usize }
}
impl std::ops::Add<usize> for #name {
    type Output = Self;
    #[inline]
    fn add(self, other: usize) -> Self { Self::from_usize(self.index() + other) }
}
impl std::ops::AddAssign<usize> for #name {
    #[inline]
    fn add_assign(&mut self, other: usize) { *self = *self + other; }
}
impl tessoc_index::Idx for #name {
    #[inline]
    fn new(value: usize) -> Self { Self::from_usize(value) }
    #[inline]
    fn index(self) -> usize { self.as_usize() }
}
)tpl";

// Only for orderable indices.
constexpr std::string_view kStepTemplate = R"tpl(
#gate
impl ::std::iter::Step for #name {
    #[inline]
    fn steps_between(start: &Self, end: &Self) -> (usize, Option<usize>) {
        <usize as ::std::iter::Step>::steps_between(&Self::index(*start), &Self::index(*end),)
    }
    #[inline]
    fn forward_checked(start: Self, u: usize) -> Option<Self> {
        Self::index(start).checked_add(u).map(Self::from_usize)
    }
    #[inline]
    fn backward_checked(start: Self, u: usize) -> Option<Self> {
        Self::index(start).checked_sub(u).map(Self::from_usize)
    }
}
)tpl";

// Present for each index, whatever the settings. The two conversions into the index go through
// from_usize and from_u32, so a value above the maximum panics there instead of producing an index
// outside the declared layout range.
constexpr std::string_view kFromTemplate = R"tpl(
impl From<#name> for u32 {
    #[inline]
    fn from(v: #name) -> u32 { v.as_u32() }
}
impl From<#name> for usize {
    #[inline]
    fn from(v: #name) -> usize { v.as_usize() }
}
impl From<usize> for #name {
    #[inline]
    fn from(value: usize) -> Self { Self::from_usize(value) }
}
impl From<u32> for #name {
    #[inline]
    fn from(value: u32) -> Self { Self::from_u32(value) }
}
)tpl";

// Only for encodable indices: one u32, no tag.
constexpr std::string_view kSerializeTemplate = R"tpl(
#gate
impl<D: ::tessoc_serialize::Decoder> ::tessoc_serialize::Decodable<D> for #name {
    fn decode(d: &mut D) -> Self { Self::from_u32(d.read_u32()) }
}
#gate
impl<E: ::tessoc_serialize::Encoder> ::tessoc_serialize::Encodable<E> for #name {
    fn encode(&self, e: &mut E) { e.emit_u32(self.as_u32()); }
}
)tpl";

// The stored literal becomes the format string of `write!`, with the index as a u32 for its one
// argument: with `#[debug_format = "S({})"]` index 3 prints as `S(3)`.
constexpr std::string_view kDebugTemplate = R"tpl(
impl ::std::fmt::Debug for #name {
    fn fmt(&self, fmt: &mut ::std::fmt::Formatter<'_>) -> ::std::fmt::Result {
        write!(fmt, #debug_format, self.as_u32())
    }
}
)tpl";

// One index constant; the expression is left to the host's constant
// evaluation, where from_u32's assertion checks the bound.
constexpr std::string_view kConstTemplate = R"tpl(
#(#const_attrs)* #vis const #const_name: #name = #name::from_u32(#const_expr);
)tpl";

// Every template is lexed once, on first use.
struct Templates {
  TokenTemplate head{kHeadTemplate};
  TokenTemplate step{kStepTemplate};
  TokenTemplate from{kFromTemplate};
  TokenTemplate serialize{kSerializeTemplate};
  TokenTemplate debug{kDebugTemplate};
  TokenTemplate constant{kConstTemplate};
  // The whole attribute, to stand in front of an impl; the next member is only the predicate
  // inside it, for use within `cfg_attr(...)`.
  TokenTemplate gate{R"(#[cfg(feature = "nightly")])"};
  TokenTemplate gate_cfg{R"(feature = "nightly")"};
  // `all()` without operands is true in a cfg predicate, so without the gate attribute both
  // cfg_attr attributes take effect unconditionally.
  TokenTemplate no_gate_cfg{"all()"};
  TokenTemplate ord{"Ord"};
  TokenTemplate partial_ord{"PartialOrd"};
};

// The function-local static is built by the first call and lives until the process ends, so
// callers may keep the reference. A template text that needs a new placeholder also needs a
// binding of that name at its expand call in parse_newtype.
const Templates& templates() {
  static const Templates t;
  return t;
}

// What the special attributes ask for, filled by keep_attribute and read once all attributes have
// been seen. An empty `gate` expands to nothing, but an empty `gate_cfg` would leave `cfg_attr(,
// ...)`, so parse_newtype gives it a value first.
struct Settings {
  TokenStream gate;      // in front of the Step and serialization impls
  TokenStream gate_cfg;  // predicate of the two cfg_attr attributes
  bool encodable = false;
  bool orderable = false;
  // Empty means "not given yet", which is how set_literal notices a repeat. The defaults must
  // therefore be filled in only after the attribute loop; set earlier, they would make the first
  // `#[max = 5]` look like a second one.
  std::optional<TokenStream> max;
  std::optional<TokenStream> debug_format;
};

// The value of `#[max = LIT]`: one literal token, `true`/`false`, or `-`
// followed by a numeric literal, each maybe passed on by a macro_rules!
// macro (`#[max = $lit]`, in an invisible group). Anything else gives
// nothing.
std::optional<TokenStream> single_literal(const AttrMeta& meta) {
  // Stops `#[max]` and `#[max(1)]`, which have no `= value` part.
  if (meta.kind != AttrMeta::Kind::NameValue || !meta.value) return std::nullopt;
  // Only invisible groups are looked through. Parentheses that the user wrote remain an expression
  // of their own, so `#[max = (1)]` falls to the end and gives nothing.
  const Expr& e = (*meta.value)->ungrouped();
  if (e.kind == ExprKind::Lit && e.children.size() == 1) {
    if (const TokenTree* t = e.children[0].token()) {
      // `true` and `false` are identifiers to the lexer, not literals, hence the separate keyword
      // tests. The literal's kind is not looked at here: `"big"` and `5u8` pass and reach the
      // output as written.
      if (t->is_literal() || t->is_keyword("true") || t->is_keyword("false")) return TokenStream({*t});
    }
    return std::nullopt;
  }
  // The children are the operator and its operand. The operand is ungrouped by itself because a
  // macro may pass on just the number, as in `-$lit`; the ungrouping above removed only what
  // enclosed the whole expression.
  if (e.kind == ExprKind::Unary && e.children.size() == 2) {
    const TokenTree* minus = e.children[0].token();
    const Expr* operand = e.children[1].get<Expr>();
    if (operand) operand = &operand->ungrouped();
    if (!minus || !minus->is_punct('-') || !operand || operand->kind != ExprKind::Lit ||
        operand->children.size() != 1)
      return std::nullopt;
    const TokenTree* lit = operand->children[0].token();
    if (!lit || !lit->is_literal()) return std::nullopt;
    // A minus is accepted before numbers only, so `-"s"` gives nothing although `"s"` alone would
    // be taken.
    if (lit->lit_kind() != LitKind::Integer && lit->lit_kind() != LitKind::Float) return std::nullopt;
    // Two tokens here and one in the other accepted forms: debug_literal tells a negative value by
    // that length.
    return TokenStream({*minus, *lit});
  }
  return std::nullopt;
}

// Raw and plain spellings share a name, as the message shows the token's own text anyway. The
// return after the switch covers a kind without a case.
const char* literal_kind_name(LitKind kind) {
  switch (kind) {
    case LitKind::Integer: return "LitInt";
    case LitKind::Float: return "LitFloat";
    case LitKind::Str:
    case LitKind::RawStr: return "LitStr";
    case LitKind::ByteStr:
    case LitKind::RawByteStr: return "LitByteStr";
    case LitKind::CStr:
    case LitKind::RawCStr: return "LitCStr";
    case LitKind::Char: return "LitChar";
    case LitKind::Byte: return "LitByte";
  }
  return "Lit";
}

// How a stored literal is shown in the "Specified multiple" messages:
// `LitInt { token: 0x10 }`, `LitStr { token: "x" }`, `LitBool { value: true }`.
std::string debug_literal(const TokenStream& lit) {
  // single_literal yields one or two tokens, so there is a last one and it is the literal itself.
  // For `-1.5` the size is 2, the sign is put back in front of `1.5`, and the result is `LitFloat
  // { token: -1.5 }`.
  const TokenTree& last = lit[lit.size() - 1];
  // An identifier can only be `true` or `false` at this point, the two keywords single_literal
  // lets through.
  if (last.is_ident()) return "LitBool { value: " + std::string(last.ident_text()) + " }";
  std::string token = lit.size() == 2 ? "-" : "";
  token += last.literal_text();
  return std::string(literal_kind_name(last.lit_kind())) + " { token: " + token + " }";
}

// Stores the literal of `attr` in `slot`, or ends the expansion. The form is checked before the
// repeat, so `#[max = 1] #[max]` reports the malformed attribute. For a repeat the message shows
// the value already stored: `#[max = 1] #[max = 2]` names `1`.
void set_literal(std::optional<TokenStream>& slot, const Attribute& attr, const char* malformed,
                 const char* repeated) {
  std::optional<TokenStream> lit = single_literal(attr.meta);
  if (!lit) abort_expansion(malformed);
  if (slot) abort_expansion(repeated + debug_literal(*slot));
  slot = std::move(lit);
}

// Records what a special attribute asks for; true when the attribute stays
// on the structure.
bool keep_attribute(const Attribute& attr, Settings& s) {
  // Only a path of a single identifier can be special. `#[tessoc::max = 1]` has two segments and
  // stays on the structure like any foreign attribute.
  std::optional<TokenTree> ident = syntax::path_single_ident(syntax::attr_path(attr));
  if (!ident) return true;
  std::string_view name = ident->ident_text();
  if (name == "gate_tessoc_only") {
    // Both forms are set together, so the extra impls and the layout attributes depend on the same
    // feature. Repeating the attribute assigns the same tokens again and changes nothing.
    s.gate = templates().gate.expand({});
    s.gate_cfg = templates().gate_cfg.expand({});
    return false;
  }
  // Only the name counts for the two flags: arguments are ignored and a repeat has no further
  // effect, so `#[encodable] #[encodable = 3]` equals one `#[encodable]`.
  if (name == "encodable") {
    s.encodable = true;
    return false;
  }
  if (name == "orderable") {
    s.orderable = true;
    return false;
  }
  if (name == "max") {
    set_literal(s.max, attr, "#[max = NUMBER] attribute requires max value", "Specified multiple max: ");
    return false;
  }
  if (name == "debug_format") {
    set_literal(s.debug_format, attr, "#[debug_format = FMT] attribute requires a format",
                "Specified multiple debug format options: ");
    return false;
  }
  return true;
}

// The parse result: all the work happens while parsing.
struct Newtype {
  TokenStream output;
};

// The order of steps decides which problem is reported. The header up to the braces is parsed
// first, so `#[max] struct S<T> {}` is a syntax error at `<`. The special attributes come next and
// the entries last, so `#[max] struct S { const A = ; }` aborts over `max` before the bad entry is
// seen.
Newtype parse_newtype(ParseCursor& c) {
  std::vector<Attribute> attrs = syntax::parse_outer_attrs(c);
  Visibility vis = syntax::parse_next<Visibility>(c);
  c.expect_keyword("struct");
  TokenTree name = c.expect_ident();
  syntax::GroupCursor body = syntax::parse_braced(c);

  const Templates& t = templates();
  Settings s;
  // Must precede the attribute loop, where `gate_tessoc_only` overwrites it.
  s.gate_cfg = t.no_gate_cfg.expand({});
  std::vector<Attribute> kept;
  kept.reserve(attrs.size());
  // Kept attributes retain their input order, which matters to derives and attribute macros.
  // keep_attribute only reads the attribute, so moving it afterwards is fine.
  for (Attribute& attr : attrs) {
    if (keep_attribute(attr, s)) kept.push_back(std::move(attr));
  }

  std::vector<TokenStream> consts;
  while (!body.at_end()) {
    // Attributes of a constant are passed through without a look at their names: `#[max = 5]` on
    // an entry is not a setting of the index.
    std::vector<Attribute> const_attrs = syntax::parse_outer_attrs(body);
    body.expect_keyword("const");
    TokenTree const_name = body.expect_ident();
    // The `=` must follow the name directly, since the constant's type is the index itself. `const
    // A: u32 = 1;` fails at the colon.
    body.expect_punct1('=');
    Expr const_expr = syntax::parse_next<Expr>(body);
    body.expect_punct1(';');
    // The constant takes the structure's visibility; an entry cannot state its own. In `pub struct
    // S { const B = N + 1; }` the entry becomes `pub const B: S = S::from_u32(N + 1);`.
    consts.push_back(t.constant.expand({{"const_attrs", const_attrs},
                                        {"vis", vis},
                                        {"const_name", const_name},
                                        {"name", name},
                                        {"const_expr", const_expr}}));
  }

  if (!s.debug_format) s.debug_format = TokenStream({make_literal(LiteralForm::StringValue, "{}")});
  // Given as text to keep this spelling in the output. It equals 4294967040, which leaves the 255
  // u32 values above it outside the index's range.
  if (!s.max) s.max = TokenStream({make_literal(LiteralForm::IntegerText, "0xFFFF_FF00")});

  std::vector<TokenStream> extra_derives;
  // The template writes a comma after each entry, so the list turns `Hash,` into `Hash, Ord,
  // PartialOrd,` and an empty list leaves it unchanged.
  if (s.orderable) {
    extra_derives.push_back(t.ord.expand({}));
    extra_derives.push_back(t.partial_ord.expand({}));
  }

  Newtype result;
  TokenStream& out = result.output;
  // From here on each expansion appends to the same stream, so the order of these statements is
  // the order of the output: structure and members, Step, From, serialization, Debug. The tests
  // compare that sequence token by token.
  t.head.expand_into(out, {{"kept_attrs", kept},
                           {"extra_derives", extra_derives},
                           {"gate_cfg", s.gate_cfg},
                           {"max", *s.max},
                           {"vis", vis},
                           {"name", name},
                           {"consts", consts}});
  if (s.orderable) t.step.expand_into(out, {{"gate", s.gate}, {"name", name}});
  t.from.expand_into(out, {{"name", name}});
  if (s.encodable) t.serialize.expand_into(out, {{"gate", s.gate}, {"name", name}});
  t.debug.expand_into(out, {{"name", name}, {"debug_format", *s.debug_format}});
  return result;
}

}  // namespace

TokenStream newtype(TokenStream input) {
  try {
    // The whole input must be consumed. Tokens after the structure raise a SpannedError once
    // parse_newtype has returned, and its finished output is dropped. Only SpannedError is turned
    // into tokens here; AbortExpansion passes on to the caller.
    return syntax::parse_whole_with(input, parse_newtype).output;
  } catch (const SpannedError& err) {
    return syntax::render_compile_error(err);
  }
}

}  // namespace tessoc::index_macros

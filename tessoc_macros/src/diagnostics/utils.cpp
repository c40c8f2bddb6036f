#include "diagnostics/utils.h"

#include <cstdint>
#include <set>
#include <vector>

#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros::diagnostics {

using syntax::Attribute;
using syntax::AttrMeta;
using syntax::ParseCursor;
using syntax::Path;
using syntax::Type;

// ---- field views ------------------------------------------------------------

namespace {

// The caller must already have matched the type's path, since the last segment is read without a
// check for an empty list. `Vec` without brackets aborts, and so does `Vec<T, A>`, whose two
// arguments give "left: 2, right: 1". The result refers into `ty` and lives no longer than it.
const Type& single_generic_type(const Type& ty) {
  const syntax::PathSegment& last = ty.path.segments.items.back();
  const syntax::AngleBracketedArgs* args = last.args.angle();
  if (!args) abort_expansion("expected bracketed generic arguments");
  if (args->args.size() != 1) {
    abort_expansion("assertion `left == right` failed\n  left: " + std::to_string(args->args.size()) +
                    "\n right: 1");
  }
  const syntax::GenericArgument& arg = args->args[0];
  if (arg.kind != syntax::GenericArgument::Kind::Type || !arg.ty) {
    abort_expansion("expected generic parameter to be a type generic");
  }
  return **arg.ty;
}

// The pattern reuses the binding's own name, so the inner code refers to the unwrapped value or
// the loop element exactly as it would to a plain field.
const TokenTemplate kWithOption("if let Some(#b) = #b { #inner }");
const TokenTemplate kWithVec("for #b in #b { #inner }");
const TokenTemplate kWithBool("if #b { #inner }");

}  // namespace

// The result keeps a pointer into `ty`, so the type must outlive it. Only one layer is removed:
// `Option<Vec<T>>` has kind Option and inner type `Vec<T>`.
FieldInnerTy FieldInnerTy::from_type(const Type& ty) {
  if (type_matches_path(ty, {"std", "option", "Option"})) return {Kind::Option, &single_generic_type(ty)};
  if (type_matches_path(ty, {"std", "vec", "Vec"})) return {Kind::Vec, &single_generic_type(ty)};
  return {Kind::Plain, &ty};
}

TokenStream FieldInnerTy::with(const TokenStream& binding, TokenStream inner) const {
  switch (kind_) {
    case Kind::Option: return kWithOption.expand({{"b", binding}, {"inner", inner}});
    case Kind::Vec: return kWithVec.expand({{"b", binding}, {"inner", inner}});
    case Kind::Plain:
      // The bool test is made for plain fields only. An `Option<bool>` has already returned above,
      // so its inner code runs for Some(false) too.
      if (type_is_bool(*inner_)) return kWithBool.expand({{"b", binding}, {"inner", inner}});
      return inner;
  }
  return inner;
}

TokenStream FieldInnerTy::with(const TokenTree& binding, TokenStream inner) const {
  TokenStream b;
  b.push(binding);
  return with(b, std::move(inner));
}

// Compares from the last segment backwards and stops when either side runs out, so a shorter path
// matches as well. Against std::option::Option, both `Option` and `option::Option` match, while
// `my::Option` fails because `my` differs from `option`. This compares text only; imports and
// aliases are not resolved.
bool type_matches_path(const Type& ty, std::initializer_list<std::string_view> names) {
  if (!ty.is_path()) return false;
  const auto& segs = ty.path.segments.items;
  auto seg = segs.rbegin();
  auto name = std::rbegin(names);
  for (; seg != segs.rend() && name != std::rend(names); ++seg, ++name) {
    if (seg->ident.ident_text() != *name) return false;
  }
  return true;
}

bool type_is_bool(const Type& ty) { return type_matches_path(ty, {"bool"}); }
bool type_is_unit(const Type& ty) { return ty.is_unit(); }

std::string_view attr_name(const Attribute& attr) {
  const auto& segs = attr.meta.path.segments.items;
  return segs.empty() ? std::string_view() : segs.back().ident.ident_text();
}

// Returns the error for the caller to throw. The attribute's form is echoed without its contents,
// so a list attribute named foo shows as `#[foo(...)]` and a bare one as `#[foo]`. `ty_name` is
// inserted as given, so callers supply the backticks.
DiagnosticDeriveError report_type_error(Host& host, const Attribute& attr, std::string_view ty_name) {
  std::string form;
  if (attr.meta.kind == AttrMeta::Kind::List) form = "(...)";
  if (attr.meta.kind == AttrMeta::Kind::NameValue) form = " = ...";
  std::string msg = "the `#[" + std::string(attr_name(attr)) + form +
                    "]` attribute can only be applied to fields of type " + std::string(ty_name);
  return _throw_err(host, span_err(syntax::node_span(attr), msg));
}

void report_error_if_not_applied_to_ty(Host& host, const Attribute& attr, const FieldAttrContext& cx,
                                       std::initializer_list<std::string_view> path, std::string_view ty_name) {
  // The inner type is tested, so an Option or Vec of the wanted type is accepted too.
  if (!type_matches_path(cx.ty.inner_type(), path)) throw report_type_error(host, attr, ty_name);
}

void report_error_if_not_applied_to_span(Host& host, const Attribute& attr, const FieldAttrContext& cx) {
  const Type& t = cx.ty.inner_type();
  if (type_matches_path(t, {"tessoc_span", "Span"}) || type_matches_path(t, {"tessoc_errors", "MultiSpan"})) return;
  throw report_type_error(host, attr, "`Span` or `MultiSpan`");
}

void report_error_if_not_applied_to_applicability(Host& host, const Attribute& attr, const FieldAttrContext& cx) {
  report_error_if_not_applied_to_ty(host, attr, cx, {"tessoc_errors", "Applicability"}, "`Applicability`");
}

std::string field_name_text(const TokenTree& ident) {
  std::string s = ident.is_raw() ? "r#" : "";
  s += ident.ident_text();
  return s;
}

FieldMap build_field_mapping(const shape::VariantView& v) {
  FieldMap map;
  for (const shape::FieldBinding& b : v.bindings()) {
    // Tuple fields have no name and get no entry, so code strings cannot refer to them through
    // this map.
    if (!b.field().ident) continue;
    TokenStream t;
    t.push(b.binding());
    map.emplace(field_name_text(*b.field().ident), std::move(t));
  }
  return map;
}

bool is_doc_comment(const Attribute& attr) { return attr_name(attr) == "doc"; }

bool should_generate_arg(const syntax::Field& field) {
  // One attribute other than a doc comment is enough to return false; a field with no attributes
  // returns true.
  for (const Attribute& a : field.attrs)
    if (!diagnostics::is_doc_comment(a)) return false;
  return true;
}

TokenTree new_code_ident() {
  // Per thread, never reset: numbers stay unique across invocations on one thread.
  // Static TLS: the plug-in is loaded with dlopen, and a dynamically allocated
  // block is slower to reach and trips up leak checkers.
  thread_local uint32_t code_ident_count __attribute__((tls_model("initial-exec"))) = 0;
  uint32_t n = code_ident_count++;
  return make_ident("__code_" + std::to_string(n));
}

// ---- format strings ---------------------------------------------------------

TokenStream HasFieldMap::build_format(Host& host, std::string_view code, Span span) const {
  std::set<std::string> names;
  size_t i = 0;
  const size_t n = code.size();
  while (i < n) {
    if (code[i++] != '{') continue;
    if (i < n && code[i] == '{') {
      ++i;
      continue;
    }
    std::string name;
    while (i < n) {
      name += code[i++];
      if (i < n && code[i] == '}') break;
      if (i < n && code[i] == ':') {
        ++i;
        break;
      }
    }
    bool closed = false;
    while (i < n) {
      if (code[i++] == '}') {
        closed = true;
        break;
      }
    }
    if (closed) names.insert(std::move(name));
  }

  TokenStream args;
  args.push(make_str_literal(code));
  for (const std::string& name : names) {
    TokenTree ident = make_ident(name);
    std::optional<TokenStream> value = get_field_binding(name);
    if (!value && !name.starts_with("r#")) {
      // A format string names the field `r#type` as `{type}` (it refuses
      // `{r#type}`); the argument keeps the field's raw name.
      std::string raw = "r#" + name;
      if ((value = get_field_binding(raw))) ident = make_ident(raw);
    }
    args.push(TokenTree::punct(','));
    args.push(ident);
    args.push(TokenTree::punct('='));
    if (value) {
      args.extend(*value);
    } else {
      host.emit(span_err(span, "`" + name + "` doesn't refer to a field on this type"));
      args.push(make_str_literal("{#field}"));
    }
  }
  TokenStream out;
  out.push(TokenTree::ident("format"));
  out.push(TokenTree::punct('!'));
  out.push(TokenTree::group(Delimiter::Parenthesis, std::move(args)));
  return out;
}

// ---- suggestion code ----------------------------------------------------------

std::vector<syntax::LitStr> parse_suggestion_values(Host& host, ParseCursor& item, CodeAlternatives alternatives) {
  // A bad literal after `=` leaves this function as a SpannedError, unlike one in the
  // parenthesized form, which is reported below and gives an empty list.
  if (syntax::peek_next(item, "=")) {
    ParseCursor& value = syntax::take_arg_value(item);
    return {syntax::parse_next<syntax::LitStr>(value)};
  }
  syntax::GroupCursor contents = syntax::parse_parenthesized(item);
  if (alternatives == CodeAlternatives::NotAllowed) {
    host.emit(span_err(item.cursor_span(), "expected exactly one string literal for `code = ...`"));
    return {};
  }
  std::vector<syntax::LitStr> lits;
  try {
    lits = syntax::parse_comma_list<syntax::LitStr>(contents).items;
  } catch (const SpannedError&) {
    // The parser's own message is dropped in favour of one that names the rule for the whole list.
    host.emit(span_err(contents.cursor_span(), "`code(...)` must contain only string literals"));
    return {};
  }
  if (lits.empty()) {
    // The empty list is still returned after the error, so callers must cope with having no
    // literals.
    host.emit(span_err(contents.cursor_span(), "expected at least one string literal for `code(...)`"));
  }
  return lits;
}

namespace {
const TokenTemplate kCodeList("let #ident = [#(#formatted),*].into_iter();");
const TokenTemplate kCodeOne("let #ident = #formatted;");
const TokenTemplate kCodeNone("let #ident = String::new();");
const TokenTemplate kCodeEmpty("let #ident = std::iter::empty();");
}  // namespace

TokenStream build_suggestion_code(Host& host, const TokenTree& code_ident, ParseCursor& item,
                                  const HasFieldMap& builder, CodeAlternatives alternatives) {
  std::vector<syntax::LitStr> lits;
  try {
    lits = parse_suggestion_values(host, item, alternatives);
  } catch (const SpannedError& e) {
    return syntax::render_compile_error(e);
  }
  std::vector<TokenStream> formatted;
  formatted.reserve(lits.size());
  for (const auto& lit : lits) {
    formatted.push_back(builder.build_format(host, syntax::string_value(lit), syntax::literal_span(lit)));
  }
  // When alternatives are allowed the result is an iterator even for a single string: `code = "x"`
  // with __code_0 becomes let __code_0 = [format!("x")].into_iter(). The code that uses the
  // identifier can therefore treat both forms alike.
  if (alternatives == CodeAlternatives::Allowed) {
    return kCodeList.expand({{"ident", code_ident}, {"formatted", formatted}});
  }
  // With alternatives not allowed, parse_suggestion_values returns either one literal or, after
  // reporting an error, none. The second case binds an empty String so that the identifier still
  // exists.
  if (formatted.size() == 1) return kCodeOne.expand({{"ident", code_ident}, {"formatted", formatted[0]}});
  return kCodeNone.expand({{"ident", code_ident}});
}

// ---- the attribute grammar ------------------------------------------------------

namespace {

std::optional<SubdiagnosticKind::Tag> plain_kind(std::string_view name) {
  using Tag = SubdiagnosticKind::Tag;
  if (name == "label") return Tag::Label;
  if (name == "note") return Tag::Note;
  if (name == "note_once") return Tag::NoteOnce;
  if (name == "help") return Tag::Help;
  if (name == "help_once") return Tag::HelpOnce;
  if (name == "warning") return Tag::Warn;
  return std::nullopt;
}

// Only the last segment counts, so `a::code` is read as the key `code`.
std::string last_segment(const Path& p) {
  const auto& segs = p.segments.items;
  return segs.empty() ? std::string() : std::string(segs.back().ident.ident_text());
}

}  // namespace

std::optional<SubdiagnosticVariant> from_attr(Host& host, const Attribute& attr, const HasFieldMap& builder) {
  using Tag = SubdiagnosticKind::Tag;
  if (diagnostics::is_doc_comment(attr)) return std::nullopt;
  const Span span = syntax::node_span(attr);
  const std::string_view name = attr_name(attr);

  SubdiagnosticVariant result;
  SubdiagnosticKind& kind = result.kind;
  if (auto tag = plain_kind(name)) {
    kind.tag = *tag;
  } else {
    constexpr std::string_view kSugg = "suggestion";
    constexpr std::string_view kMulti = "multipart_suggestion";
    std::optional<SuggestionKind> suffix_kind;
    std::string_view base;
    if (name.starts_with(kMulti)) {
      base = kMulti;
      suffix_kind = suggestion_kind_from_suffix(name.substr(kMulti.size()));
    } else if (name.starts_with(kSugg)) {
      base = kSugg;
      suffix_kind = suggestion_kind_from_suffix(name.substr(kSugg.size()));
    }
    // Reached both when the name has neither prefix and when the text after the prefix is not a
    // known suffix.
    if (!suffix_kind) throw _throw_err(host, invalid_attr(attr));
    kind.tag = base == kMulti ? Tag::MultipartSuggestion : Tag::Suggestion;
    // A style written as a name suffix is reported with the spelling to use instead, but reading
    // goes on so that errors in the arguments show too. The suffix is not copied to style_kind.
    if (*suffix_kind != SuggestionKind::Normal) {
      Diagnostic d = invalid_attr(attr);
      d.help("Use `#[" + std::string(base) + "(..., style = \"" + std::string(suggestion_kind_name(*suffix_kind)) +
             "\")]` instead");
      host.emit(d);
    }
    // This must come before the arguments are walked, because the `code` branch dereferences the
    // identifier.
    if (kind.is_suggestion()) kind.code_ident = new_code_ident();
  }

  // A bare attribute such as `#[note]` is complete without a slug, but a bare suggestion has no
  // code and is refused. The `name = value` form is invalid for every kind.
  switch (attr.meta.kind) {
    case AttrMeta::Kind::Path:
      if (kind.is_suggestion()) throw _throw_err(host, span_err(span, "suggestion without `code = \"...\"`"));
      return result;
    case AttrMeta::Kind::NameValue: throw _throw_err(host, invalid_attr(attr));
    case AttrMeta::Kind::List: break;
  }

  bool first = true;
  SpannedSlot<TokenStream> code;
  SpannedSlot<SuggestionKind> style;
  const bool any_suggestion = kind.is_suggestion() || kind.is_multipart();

  // Reads `= "text"`; none after reporting "expected `= "xxx"`".
  auto string_arg = [&](ParseCursor& c, Span value_span) -> std::optional<syntax::LitStr> {
    try {
      ParseCursor& v = syntax::take_arg_value(c);
      return syntax::parse_next<syntax::LitStr>(v);
    } catch (const SpannedError&) {
      host.emit(span_err(value_span, "expected `= \"xxx\"`"));
      return std::nullopt;
    }
  };

  try {
    syntax::walk_attr_args(attr, [&](const Path& p, ParseCursor& c) {
      // A path with nothing after it is the slug when it comes first, and may only be `no_span`
      // later on. Both ways out clear `first`, so in `#[suggestion(code = "x", my_slug)]` the slug
      // is reported as misplaced.
      if (c.at_end() || syntax::peek_next(c, ",")) {
        if (first) {
          result.slug = p;
        } else if (syntax::path_equals(p, "no_span")) {
          result.no_span = true;
        } else {
          host.emit(span_err(c.cursor_span(), "a diagnostic slug must be the first argument to the attribute"));
        }
        first = false;
        return;
      }
      first = false;
      const std::string key = last_segment(p);
      const Span path_span = syntax::node_span(p);
      // Taken before the value is parsed, so that a missing `= "..."` is reported at the place
      // where it should stand.
      const Span value_span = c.cursor_span();
      bool error = false;
      // `code` on a multipart suggestion fails this test and falls through to the invalid-argument
      // branch further down.
      if (key == "code" && kind.is_suggestion()) {
        code.set_once(host, build_suggestion_code(host, *kind.code_ident, c, builder, CodeAlternatives::Allowed),
                      path_span);
      } else if (key == "applicability" && any_suggestion) {
        auto lit = string_arg(c, value_span);
        if (!lit) return;
        auto value = parse_applicability(syntax::string_value(*lit));
        if (!value) {
          host.emit(span_err(syntax::literal_span(*lit), "invalid applicability"));
          error = true;
        }
        // An unreadable value is recorded as Unspecified after its error, so the field is filled
        // either way.
        kind.static_applicability.set_once(host, value.value_or(Applicability::Unspecified), span);
      } else if (key == "style" && any_suggestion) {
        auto lit = string_arg(c, value_span);
        if (!lit) return;
        auto value = parse_suggestion_kind(syntax::string_value(*lit));
        if (!value) {
          Diagnostic d = span_err(syntax::literal_span(*lit), "invalid suggestion style");
          d.help("valid styles are `normal`, `short`, `hidden`, `verbose` and `tool-only`");
          host.emit(d);
          error = true;
        }
        style.set_once(host, value.value_or(SuggestionKind::Normal), span);
      } else if (kind.is_suggestion()) {
        Diagnostic d = span_err(path_span, "invalid nested attribute");
        d.help("only `no_span`, `style`, `code` and `applicability` are valid nested attributes");
        host.emit(d);
        error = true;
      } else if (kind.is_multipart()) {
        Diagnostic d = span_err(path_span, "invalid nested attribute");
        d.help("only `no_span`, `style` and `applicability` are valid nested attributes");
        host.emit(d);
        error = true;
      } else {
        host.emit(span_err(path_span, "only `no_span` is a valid nested attribute"));
        error = true;
      }
      // The branches for unknown keys have not read what follows the key, so the cursor still
      // stands in front of it.
      if (error) syntax::skip_rest(c);
    });
  } catch (const SpannedError& e) {
    // Parser errors change type here, so callers need to catch only DiagnosticDeriveError.
    throw DiagnosticDeriveError(e);
  }

  if (any_suggestion) {
    // Without a `style` argument, style_kind keeps the value it was created with.
    if (auto s = style.value()) kind.style_kind = *s;
  }
  if (kind.is_suggestion()) {
    if (auto setup = code.take()) {
      kind.code_setup = std::move(*setup);
    } else {
      host.emit(span_err(span, "suggestion without `code = \"...\"`"));
      // The identifier is bound to an empty iterator, so generated code that uses it does not add
      // an undefined-name error to the one just reported.
      kind.code_setup = kCodeEmpty.expand({{"ident", *kind.code_ident}});
    }
  }
  return result;
}

}  // namespace tessoc::macros::diagnostics

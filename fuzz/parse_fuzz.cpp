// The parser on token streams, one node kind per binary (FUZZ_NODE):
//
//   derive  DeriveItem, then its shape: patterns, arms, construction, impl
//   impl    ItemImpl, the impl block that `extension` reads
//   type    Type, then the mutable type walker
//   expr    Expr
//   attr    outer attributes, each walked as a helper attribute's list
//   misc    the first line names the node (pat, stmt, block, generics,
//           where, sig, item, meta, path); anything else parses a File
//
// What must hold: a parse either succeeds and prints back to the tokens it
// read, or throws a SpannedError with a message and a span in the input;
// nothing else escapes, and the error renders to tokens that lex back.
#include <functional>
#include <optional>
#include <string>

#include "common.h"
#include "shape/shape.h"
#include "syntax/syntax.h"
#include "tokens/template.h"

using namespace tessoc;
using namespace tessoc::syntax;

namespace {

size_t g_size = 0;

void check_error(const SpannedError& e) {
  for (const SpannedMessage& m : e.messages()) {
    FUZZ_CHECK(!m.message.empty());
    FUZZ_CHECK(fuzz::span_ok(m.span, g_size), m.message);
  }
  fuzz::check_relexes(render_compile_error(e), "rendered compile error");
}

template <class T>
void check_round_trip(const T& node, const TokenStream& input, const char* what) {
  TokenStream out = to_token_stream(node);
  if (!same_tokens(fuzz::flatten_none_groups(out), fuzz::flatten_none_groups(input))) {
    fuzz::fail(what, "printed: " + print_tokens(out) + "\ninput:   " + print_tokens(input));
  }
  FUZZ_CHECK(fuzz::spans_ok(out, g_size));
}

template <class T>
void whole(const std::optional<TokenStream>& tokens, const char* what, const std::function<void(T&)>& more = {}) {
  if (!tokens) return;
  const TokenStream& input = *tokens;
  try {
    T node = parse_whole<T>(input);
    check_round_trip(node, input, what);
    if (more) more(node);
  } catch (const SpannedError& e) {
    check_error(e);
  }
}

// A walk handler whose behaviour the keys decide, so that the fuzzer tries
// the ways real readers consume an item.
void handle_arg(const Path& path, ParseCursor& c) {
  auto id = path_single_ident(path);
  std::string key = id ? std::string(id->ident_text()) : std::string();
  if (key == "skip") {
    c.skip_rest();
  } else if (key == "value") {
    (void)parse_next<Expr>(take_arg_value(c));
  } else if (key == "lit") {
    (void)parse_next<Lit>(take_arg_value(c));
  } else if (key == "str") {
    (void)string_value(parse_next<LitStr>(take_arg_value(c)));
  } else if (key == "list" || key == "project") {
    GroupCursor inner = parse_parenthesized(c);
    walk_attr_args(inner, &handle_arg);
  } else if (key == "ty") {
    (void)parse_next<Type>(take_arg_value(c));
  } else if (c.peek_punct("=") && key.size() % 2 == 0) {
    (void)parse_next<Expr>(take_arg_value(c));
  }
  // Anything else leaves what follows the path unread.
}

[[maybe_unused]] void fuzz_attrs(const std::optional<TokenStream>& tokens) {
  if (!tokens) return;
  const TokenStream& input = *tokens;
  try {
    std::vector<Attribute> attrs = parse_whole_with(input, [](ParseCursor& c) { return parse_outer_attrs(c); });
    check_round_trip(attrs, input, "attributes print back");
    for (const Attribute& a : attrs) {
      (void)attr_path(a);
      (void)is_doc_comment(a);
      try {
        walk_attr_args(a, &handle_arg);
      } catch (const SpannedError& e) {
        check_error(e);
      }
    }
  } catch (const SpannedError& e) {
    check_error(e);
  }
}

[[maybe_unused]] void fuzz_shape(DeriveItem& item) {
  (void)split_generics(item.generics);
  std::optional<shape::DeriveShape> made;
  try {
    made.emplace(shape::make_shape(item));
  } catch (const SpannedError& e) {
    FUZZ_CHECK(item.is_union() && e.message() == "unexpected unsupported untagged union", e.message());
    return;
  }
  FUZZ_CHECK(!item.is_union());
  shape::DeriveShape& s = *made;
  shape::set_binding_style(s, [](const shape::FieldBinding& b) {
    return b.index() % 3 == 0 ? shape::BindingStyle::Move
                              : (b.index() % 3 == 1 ? shape::BindingStyle::Ref : shape::BindingStyle::RefMut);
  });
  shape::keep_bindings(s, [](const shape::FieldBinding& b) { return b.field().attrs.empty(); });
  TokenStream arms =
      shape::match_bindings(s, [](const shape::FieldBinding& b) { return expand_template("f(#b);", {{"b", b}}); });
  TokenStream rebuild = shape::match_variants(s, [](const shape::VariantView& v) {
    return shape::construct_variant(v, [](const shape::FieldBinding& b) { return expand_template("g(#b)", {{"b", b}}); });
  });
  TokenStream items = expand_template("fn f(&self) { match *self { #arms } match *self { #rebuild } }",
                                      {{"arms", arms}, {"rebuild", rebuild}});
  TokenStream out = shape::wrap_impl(s, expand_template("::t::Trait", {}), items);
  fuzz::check_relexes(out, "wrapped impl");
  // What the walker builds from a parsed item must parse as an item again.
  try {
    (void)parse_whole<File>(out);
  } catch (const SpannedError& e) {
    fuzz::fail("wrapped impl does not parse", e.message() + "\n" + print_tokens(out));
  }
}

struct RenameT final : VisitMut {
  void visit_type_path(Type& ty) override {
    if (!ty.qself && !ty.path.segments.items.empty()) {
      TokenTree& id = ty.path.segments.items.front().ident;
      if (id.is_ident("T")) id = TokenTree::ident("U", id.span());
    }
    walk_type_path(ty, *this);
  }
};

[[maybe_unused]] void fuzz_misc(std::string_view text) {
  size_t nl = text.find('\n');
  std::string_view head = nl == std::string_view::npos ? text : text.substr(0, nl);
  std::optional<TokenStream> input = fuzz::tokens_of(nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1));
  if (head == "pat") return whole<Pat>(input, "pattern prints back");
  if (head == "stmt") return whole<Stmt>(input, "statement prints back");
  if (head == "block") return whole<Block>(input, "block prints back");
  if (head == "generics") return whole<Generics>(input, "generics print back");
  if (head == "where") return whole<WhereClause>(input, "where clause prints back");
  if (head == "sig") return whole<Signature>(input, "signature prints back");
  if (head == "item") return whole<Item>(input, "item prints back");
  if (head == "meta") return whole<AttrMeta>(input, "meta prints back");
  if (head == "path") return whole<Path>(input, "path prints back");
  whole<File>(fuzz::tokens_of(text), "file prints back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#if defined(FUZZ_NODE_derive)
  fuzz::run_deep({"struct S<T> { a: T, b: @ }", "enum E { A = @ }", "#[a(@)] struct S;", "struct S where @: Copy;"},
                 LLVMFuzzerTestOneInput);
#elif defined(FUZZ_NODE_impl)
  fuzz::run_deep({"impl S { fn f() { @ } }", "impl S { const C: @ = @; }", "impl<T: @> S for @ {}"},
                 LLVMFuzzerTestOneInput);
#elif defined(FUZZ_NODE_type)
  fuzz::run_deep({"@", "fn(@) -> @", "[@; @]"}, LLVMFuzzerTestOneInput);
#elif defined(FUZZ_NODE_expr)
  fuzz::run_deep({"@", "{ let x = @; }", "match @ { @ => @ }"}, LLVMFuzzerTestOneInput);
#elif defined(FUZZ_NODE_attr)
  fuzz::run_deep({"#[a(@)]", "#[value = @]", "#[list(list(@))]", "#[ty = @]"}, LLVMFuzzerTestOneInput);
#elif defined(FUZZ_NODE_misc)
  fuzz::run_deep({"pat\n@", "stmt\nlet x = @;", "block\n{ @ }", "generics\n<T: @>", "item\nfn f() { @ }", "@"},
                 LLVMFuzzerTestOneInput);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  g_size = size;
  try {
#if defined(FUZZ_NODE_derive)
    whole<DeriveItem>(fuzz::tokens_of(text), "derive item prints back", fuzz_shape);
#elif defined(FUZZ_NODE_impl)
    whole<ItemImpl>(fuzz::tokens_of(text), "impl block prints back");
#elif defined(FUZZ_NODE_type)
    whole<Type>(fuzz::tokens_of(text), "type prints back", [](Type& ty) {
      RenameT v;
      walk_type_mut(ty, v);
      fuzz::check_relexes(to_token_stream(ty), "rewritten type");
    });
#elif defined(FUZZ_NODE_expr)
    whole<Expr>(fuzz::tokens_of(text), "expression prints back");
#elif defined(FUZZ_NODE_attr)
    fuzz_attrs(fuzz::tokens_of(text));
#elif defined(FUZZ_NODE_misc)
    fuzz_misc(text);
#else
#error "FUZZ_NODE_<kind> not defined"
#endif
  } catch (const AbortExpansion& e) {
    fuzz::fail("the parser aborted the expansion", e.message);
  }
  return 0;
}

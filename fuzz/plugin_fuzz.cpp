// Every entry of every plug-in, called through the loader as a host calls
// it. The input reads:
//
//   NAME[ ENV]          the entry (by name; any other text picks one by hash)
//   TOKENS              the derive's item, or the function-like arguments;
//                       for an attribute, ARGS %% ITEM
//
// For `fluent_messages`, TOKENS %% TEXT writes TEXT to `fuzz.ftl` beside the
// input's file, so `"fuzz.ftl"` names it.
//
// ENV, when given, is the value of every environment variable the macro
// reads; otherwise CFG_RELEASE and TROVEK_CRATE_NAME have plain values and
// nothing else is set.
//
// What must hold: the output lexes back after printing and has spans of the
// input only; a derive whose item does not parse, or is a union, gives
// exactly that error as compile errors; any other output of a derive or of
// a function-like or attribute macro parses as items (or, for a macro that
// expands to an expression, as one); a failure carries a message that the
// macro is specified to panic with, on an input that can reach that panic;
// diagnostics have messages and spans of the input.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

#include "common.h"
#include "plugins.h"
#include "syntax/syntax.h"

using namespace tessoc;
using namespace tessoc::syntax;

namespace {

class Services final : public plugin::CallServices {
 public:
  Services(size_t size, std::optional<std::string> env) : size_(size), env_(std::move(env)) {}

  Span map(Span span) const override {
    if (!fuzz::span_ok(span, size_)) fuzz::fail("the output has a span the input does not have");
    return span;
  }
  std::optional<Span> join(Span a, Span b) override {
    FUZZ_CHECK(fuzz::span_ok(a, size_) && fuzz::span_ok(b, size_));
    if (a.file != b.file || a.is_call_site()) return std::nullopt;
    return a.join(b);
  }
  std::optional<std::string> local_file(Span span) override {
    if (span.file != fuzz::kFile) return std::nullopt;
    return scratch_dir() + "/input.rs";
  }

  // Where relative resource paths resolve: a directory of this process.
  static const std::string& scratch_dir() {
    static const std::string dir = [] {
      std::string tpl = std::filesystem::temp_directory_path().string() + "/tessoc-fuzz-XXXXXX";
      if (!mkdtemp(tpl.data())) fuzz::fail("cannot make a scratch directory");
      return tpl;
    }();
    return dir;
  }
  void emit(const plugin::Diagnostic& d) override {
    FUZZ_CHECK(!d.parts().empty());
    FUZZ_CHECK(d.level() == plugin::Level::Error || d.level() == plugin::Level::Warning);
    FUZZ_CHECK(d.parts().front().span.has_value());
    for (const plugin::DiagnosticPart& p : d.parts()) {
      FUZZ_CHECK(!p.message.empty());
      if (p.span) FUZZ_CHECK(fuzz::span_ok(*p.span, size_), p.message);
    }
  }
  std::optional<std::string> env_var(std::string_view name) override {
    if (env_) return env_;
    if (name == "CFG_RELEASE") return std::string("1.80.0");
    if (name == "TROVEK_CRATE_NAME") return std::string("tessoc_fuzz");
    return std::nullopt;
  }
  void track_path(std::string_view) override {}

 private:
  size_t size_;
  std::optional<std::string> env_;
};

// A token tree at position `i` of a stream, at any depth, for which `at`
// holds; groups are looked into, not tested.
template <typename At>
bool anywhere(const TokenStream& ts, const At& at) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].is_group() ? anywhere(ts[i].stream(), at) : at(ts, i)) return true;
  }
  return false;
}

// An identifier `name` anywhere in the stream.
bool mentions(const TokenStream& ts, std::string_view name) {
  return anywhere(ts, [&](const TokenStream& s, size_t i) { return s[i].is_ident() && s[i].ident_text() == name; });
}

bool mentions_option_or_vec(const TokenStream& ts) { return mentions(ts, "Option") || mentions(ts, "Vec"); }

// A `::` anywhere in the stream.
bool has_path_sep(const TokenStream& ts) {
  return anywhere(ts, [](const TokenStream& s, size_t i) {
    return s[i].is_punct(':') && s[i].spacing() == Spacing::Joint && i + 1 < s.size() && s[i + 1].is_punct(':');
  });
}

// A literal holding `{` anywhere in the stream: a format string.
bool has_format_string(const TokenStream& ts) {
  return anywhere(ts, [](const TokenStream& s, size_t i) {
    return s[i].is_literal() && s[i].literal_text().find('{') != std::string_view::npos;
  });
}

std::optional<DeriveItem> derive_item(const TokenStream& ts) {
  try {
    return parse_whole<DeriveItem>(ts);
  } catch (const SpannedError&) {
    return std::nullopt;
  }
}

bool without_generic_params(const TokenStream& ts) {
  auto item = derive_item(ts);
  return item && item->generics.params.empty();
}

bool has_unnamed_field(const TokenStream& ts) {
  auto item = derive_item(ts);
  if (!item) return false;
  auto unnamed = [](const Fields& f) { return f.is_unnamed() && !f.fields.empty(); };
  if (unnamed(item->fields)) return true;
  for (const Variant& v : item->variants) {
    if (unnamed(v.fields)) return true;
  }
  return false;
}

// The crate name that fluent_messages reads straight from the process
// environment, which the fuzzer does not set: only a user's value can be
// refused.
bool crate_name_from_process(const TokenStream&) { return std::getenv("TROVEK_CRATE_NAME") != nullptr; }

// Messages a macro may fail with by its own rules, each with the inputs that
// can reach it; any other failure, or one of these on another input, is a
// bug.
struct Allowed {
  enum Match { Exact, Prefix, Suffix } match;
  const char* text;
  std::vector<std::string_view> macros;
  bool (*reached)(const TokenStream& input);  // the item, or the arguments
};

const std::vector<Allowed>& allowed() {
  static const std::vector<Allowed> table = {
      // A `stable_hasher` attribute without a key it knows.
      {Allowed::Exact, "error parsing stable_hasher", {"HashStable", "HashStable_Generic", "HashStable_NoContext"},
       [](const TokenStream& in) { return mentions(in, "stable_hasher"); }},
      // Lift on an item without generic parameters: the parser's message.
      {Allowed::Exact, "unexpected end of input, expected `<`", {"Lift"}, &without_generic_params},
      // Malformed or repeated `max` and `debug_format`.
      {Allowed::Exact, "#[max = NUMBER] attribute requires max value", {"newtype_index"},
       [](const TokenStream& in) { return mentions(in, "max"); }},
      {Allowed::Prefix, "Specified multiple max: ", {"newtype_index"},
       [](const TokenStream& in) { return mentions(in, "max"); }},
      {Allowed::Exact, "#[debug_format = FMT] attribute requires a format", {"newtype_index"},
       [](const TokenStream& in) { return mentions(in, "debug_format"); }},
      {Allowed::Prefix, "Specified multiple debug format options: ", {"newtype_index"},
       [](const TokenStream& in) { return mentions(in, "debug_format"); }},
      // The generated test of a slug that is a path, not one identifier.
      {Allowed::Exact, "called `Option::unwrap()` on a `None` value", {"Diagnostic", "LintDiagnostic"},
       &has_path_sep},
      // The argument of a field without a name.
      {Allowed::Exact, "called `Option::unwrap()` on a `None` value", {"Subdiagnostic"}, &has_unnamed_field},
      // A field of type `Option` or `Vec` not of the form `Name<T>`.
      {Allowed::Exact, "expected bracketed generic arguments", {"Diagnostic", "LintDiagnostic", "Subdiagnostic"},
       &mentions_option_or_vec},
      {Allowed::Exact, "expected generic parameter to be a type generic",
       {"Diagnostic", "LintDiagnostic", "Subdiagnostic"},
       &mentions_option_or_vec},
      {Allowed::Prefix, "assertion `left == right` failed", {"Diagnostic", "LintDiagnostic", "Subdiagnostic"},
       &mentions_option_or_vec},
      // A name in a format string that cannot be an argument's name.
      {Allowed::Suffix, "` is not a valid identifier", {"Diagnostic", "LintDiagnostic", "Subdiagnostic"},
       &has_format_string},
      {Allowed::Suffix, "` cannot be a raw identifier", {"Diagnostic", "LintDiagnostic", "Subdiagnostic"},
       &has_format_string},
      // A crate name that is no identifier.
      {Allowed::Suffix, "` is not a valid identifier", {"fluent_messages"}, &crate_name_from_process},
  };
  return table;
}

bool failure_allowed(std::string_view macro, std::string_view message, const TokenStream& input) {
  for (const Allowed& a : allowed()) {
    if (std::find(a.macros.begin(), a.macros.end(), macro) == a.macros.end()) continue;
    std::string_view t = a.text;
    bool hit = a.match == Allowed::Exact    ? message == t
               : a.match == Allowed::Prefix ? message.starts_with(t)
                                            : message.ends_with(t);
    if (hit && a.reached(input)) return true;
  }
  return false;
}

bool parses_as_items_or_expr(const TokenStream& out) {
  try {
    (void)parse_whole<File>(out);
    return true;
  } catch (const SpannedError&) {
  }
  try {
    (void)parse_whole<Expr>(out);
    return true;
  } catch (const SpannedError&) {
  }
  return false;
}

// An attribute that the derive reads anywhere in the item: its helper
// attributes may pass tokens through verbatim (an extra argument, a bound),
// so the output need not parse then. Every other attribute is left alone.
bool has_attr_read_by(const TokenStream& ts, const std::vector<std::string_view>& read) {
  return anywhere(ts, [&](const TokenStream& s, size_t i) {
    if (!s[i].is_punct('#') || i + 1 >= s.size()) return false;
    const TokenTree& next = s[i + 1].is_punct('!') && i + 2 < s.size() ? s[i + 2] : s[i + 1];
    if (!next.is_group(Delimiter::Bracket)) return false;
    const TokenStream& body = next.stream();
    return !body.empty() && body[0].is_ident() &&
           std::find(read.begin(), read.end(), body[0].ident_text()) != read.end();
  });
}

// The attributes a derive reads: those it declares, and for
// HashStable_NoContext the `stable_hasher` that it reads undeclared.
std::vector<std::string_view> attrs_read_by(const plugin::MacroInfo& m) {
  std::vector<std::string_view> out(m.helpers.begin(), m.helpers.end());
  if (m.name == "HashStable_NoContext") out.push_back("stable_hasher");
  return out;
}

// `const NAME` with NAME a keyword, anywhere in the stream: fluent_messages
// names a message's constant after its identifier as written (the
// compiler's identifier constructor allows keywords), which no parser reads
// back.
bool has_keyword_constant(const TokenStream& ts) {
  return anywhere(ts, [](const TokenStream& s, size_t i) {
    return s[i].is_keyword("const") && i + 1 < s.size() && s[i + 1].is_ident() && !s[i + 1].is_raw() &&
           is_keyword(s[i + 1].ident_text());
  });
}

// `::core::compile_error! { ... }` (or `compile_error!(...)`, with or without
// `;`) at `i`; returns the index after it.
size_t compile_error_at(const TokenStream& ts, size_t i) {
  size_t j = i;
  if (j + 4 < ts.size() && ts[j].is_punct(':') && ts[j + 1].is_punct(':') && ts[j + 2].is_ident("core") &&
      ts[j + 3].is_punct(':')) {
    j += 5;
  }
  if (j + 2 < ts.size() && ts[j].is_ident("compile_error") && ts[j + 1].is_punct('!') && ts[j + 2].is_group()) {
    j += 3;
    if (j < ts.size() && ts[j].is_punct(';')) ++j;
    return j;
  }
  return i;
}

// `const _: () = { ... };` at `i`; returns the index after it.
size_t anon_const_at(const TokenStream& ts, size_t i) {
  if (i + 6 < ts.size() && ts[i].is_keyword("const") && ts[i + 1].is_ident("_") && ts[i + 2].is_punct(':') &&
      ts[i + 3].is_group(Delimiter::Parenthesis) && ts[i + 3].stream().empty() && ts[i + 4].is_punct('=') &&
      ts[i + 5].is_group(Delimiter::Brace) && ts[i + 6].is_punct(';')) {
    return i + 7;
  }
  return i;
}

void check_derive(const plugin::MacroInfo& m, const TokenStream& item, const TokenStream& out) {
  const std::string& name = m.name;
  if (name == "GenericTypeVisitable") {
    FUZZ_CHECK(out.empty(), print_tokens(out));
    return;
  }
  std::optional<SpannedError> error;
  try {
    DeriveItem parsed = parse_whole<DeriveItem>(item);
    if (parsed.is_union()) error.emplace(node_span(parsed), "unexpected unsupported untagged union");
  } catch (const SpannedError& e) {
    error = e;
  }
  if (error) {
    TokenStream expected = render_compile_error(*error);
    if (!same_tokens(out, expected)) {
      fuzz::fail("a derive on a bad item gives that error alone",
                 "expected: " + print_tokens(expected) + "\ngot:      " + print_tokens(out));
    }
    return;
  }
  // The trait derives put everything in anonymous constants; the
  // diagnostic derives write their own items.
  bool diagnostic = name == "Diagnostic" || name == "LintDiagnostic" || name == "Subdiagnostic";
  if (!diagnostic) {
    for (size_t i = 0; i < out.size();) {
      size_t next = anon_const_at(out, i);
      if (next == i) next = compile_error_at(out, i);
      if (next == i) fuzz::fail("derive output is not anonymous constants", print_pretty(out));
      i = next;
    }
  }
  if (has_attr_read_by(item, attrs_read_by(m))) return;
  try {
    (void)parse_whole<File>(out);
  } catch (const SpannedError& e) {
    fuzz::fail("derive output does not parse as items", e.message() + "\n" + print_pretty(out));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Every entry on deep inputs; the fragments are spread over the entries so
// that start-up stays short, each entry meeting a few of them in each place.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fuzz::Loaded& all = fuzz::loaded(TESSOC_FUZZ_PLUGINS);
  size_t index = 0;
  for (const fuzz::LoadedMacro& m : all.macros) {
    std::string name = m.macro->name + "\n";
    fuzz::run_deep({"struct S<T> { a: T, b: @ }",
                    "#[stable_hasher(project(@))] #[visitable(extra = @)] #[diag(@)] #[type_foldable(@)] "
                    "struct S<T> { #[suggestion(code = @)] #[label(@)] a: T }",
                    "enum E { A = @ }", "@ %% impl S { fn f() { @ } }"},
                   [&](const uint8_t* data, size_t size) {
                     std::string text = name + std::string(reinterpret_cast<const char*>(data), size);
                     LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
                   },
                   6, index++);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Loaded& all = fuzz::loaded(TESSOC_FUZZ_PLUGINS);
  std::string_view text = fuzz::as_text(data, size);
  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return 0;
  std::string_view head = text.substr(0, nl);
  std::optional<std::string> env;
  if (size_t sp = head.find(' '); sp != std::string_view::npos) {
    env = std::string(head.substr(sp + 1));
    head = head.substr(0, sp);
  }
  const fuzz::LoadedMacro& m = fuzz::pick(all, head);
  const std::string& name = m.macro->name;

  // Lexed with offsets into the whole input, so spans stay meaningful.
  std::string masked(text);
  for (size_t i = 0; i <= nl; ++i) masked[i] = ' ';
  std::vector<TokenStream> inputs;
  TokenStream item;
  if (m.macro->kind == plugin::MacroKind::Attribute) {
    size_t sep = masked.find("%%", nl);
    std::string args = masked, rest = masked;
    if (sep == std::string::npos) {
      args.assign(masked.size(), ' ');
    } else {
      for (size_t i = sep; i < masked.size(); ++i) args[i] = ' ';
      for (size_t i = 0; i < sep + 2; ++i) rest[i] = ' ';
    }
    auto a = fuzz::tokens_of(args);
    auto b = fuzz::tokens_of(rest);
    if (!a || !b) return 0;
    inputs.push_back(std::move(*a));
    item = std::move(*b);
  } else {
    size_t sep = name == "fluent_messages" ? masked.find("%%", nl) : std::string::npos;
    std::string ftl = Services::scratch_dir() + "/fuzz.ftl";
    if (sep == std::string::npos) {
      std::remove(ftl.c_str());
    } else {
      std::ofstream(ftl, std::ios::binary | std::ios::trunc) << text.substr(sep + 2);
      masked.resize(sep);
    }
    auto a = fuzz::tokens_of(masked);
    if (!a) return 0;
    item = std::move(*a);
  }
  inputs.push_back(item);

  Services services(size, env);
  plugin::CallOutcome r = plugin::call_macro(*m.macro, services, inputs);
  if (!r.ok) {
    FUZZ_CHECK(r.message.has_value(), "failure without a message from " + name);
    if (!failure_allowed(name, *r.message, item)) fuzz::fail("unexpected failure", name + ": " + *r.message);
    return 0;
  }
  fuzz::check_relexes(r.output, name.c_str());
  if (m.macro->kind == plugin::MacroKind::Derive) {
    check_derive(*m.macro, item, r.output);
  } else if (!parses_as_items_or_expr(r.output) && !(name == "fluent_messages" && has_keyword_constant(r.output))) {
    fuzz::fail("output parses neither as items nor as an expression", name + ":\n" + print_pretty(r.output));
  }
  return 0;
}

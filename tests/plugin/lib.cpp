// tessoc_test_macros: a plug-in that exercises every part of the host
// interface. Built only with the tests.
#include <stdexcept>
#include <string>

#include "plugin/runtime.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"
#include "tokens/printer.h"

namespace {

using tessoc::Delimiter;
using tessoc::Span;
using tessoc::TokenStream;
using tessoc::TokenTree;
using tessoc::plugin::Diagnostic;
using tessoc::plugin::Host;
using tessoc::plugin::Level;

// Generated code as text, every token at the call site.
TokenStream code(const std::string& text) { return tessoc::lex(text).tokens; }

TokenStream one(TokenTree t) {
  TokenStream s;
  s.push(std::move(t));
  return s;
}

std::string quoted(const std::string& text) { return tessoc::print_tokens(tessoc::make_str_literal(text)); }

// `const _: &str = "TEXT";`, for showing what a macro received.
TokenStream show(const std::string& text) { return code("const _: &str = " + quoted(text) + ";"); }

std::string first_string(const TokenStream& input) {
  if (input.empty() || !tessoc::is_string_literal(input[0])) tessoc::abort_expansion("expected a string literal");
  return tessoc::string_value(input[0]);
}

// The name of a struct, enum or union, and its body group.
struct Shape {
  std::string name;
  const TokenTree* body = nullptr;
  std::string custom_name;  // from #[name_of("...")] on the item
};

Shape shape_of(const TokenStream& item) {
  Shape s;
  for (size_t i = 0; i < item.size(); ++i) {
    const TokenTree& t = item[i];
    if (t.is_punct('#') && i + 1 < item.size() && item[i + 1].is_group(Delimiter::Bracket)) {
      const TokenStream& a = item[i + 1].stream();
      if (a.size() == 2 && a[0].is_ident("name_of") && a[1].is_group(Delimiter::Parenthesis)) {
        s.custom_name = first_string(a[1].stream());
      }
      ++i;
      continue;
    }
    if ((t.is_keyword("struct") || t.is_keyword("enum") || t.is_keyword("union")) && i + 1 < item.size()) {
      s.name = std::string(item[i + 1].ident_text());
      for (size_t k = i + 2; k < item.size(); ++k) {
        if (item[k].is_group(Delimiter::Brace) || item[k].is_group(Delimiter::Parenthesis)) {
          s.body = &item[k];
          break;
        }
      }
      return s;
    }
  }
  tessoc::abort_expansion("expected a struct, enum or union");
}

// echo!(...): its input, unchanged.
TokenStream echo(Host&, TokenStream input) { return input; }

// nest!(...): `echo!(...)`, so the host must expand the output again.
TokenStream nest(Host&, TokenStream input) {
  TokenStream out = code("echo!");
  out.push(TokenTree::group(Delimiter::Parenthesis, std::move(input)));
  return out;
}

// recurse!(): expands to itself, twice, forever.
TokenStream recurse(Host&, TokenStream) { return code("recurse!(); recurse!();"); }

// emit_diag!(a ... z): an error at the first token with every kind of
// sub-message, the span note at the last token; expands to nothing.
TokenStream emit_diag(Host& host, TokenStream input) {
  if (input.empty()) tessoc::abort_expansion("emit_diag! needs tokens");
  host.emit(Diagnostic::spanned(input[0].span(), Level::Error, "first token is wrong")
                .note("plain note")
                .span_note(input[input.size() - 1].span(), "last token is here")
                .help("plain help"));
  return {};
}

// env_probe!("NAME"): the value as a string literal, or the failure text.
TokenStream env_probe(Host& host, TokenStream input) {
  auto v = host.env_var(first_string(input));
  return one(tessoc::make_str_literal(v.ok() ? v.value() : v.error_message()));
}

// track!("path"): records the path; expands to nothing.
TokenStream track(Host& host, TokenStream input) {
  host.track_path(first_string(input));
  return {};
}

// fail!("message"): a panic with that message.
TokenStream fail(Host&, TokenStream input) { tessoc::abort_expansion(first_string(input)); }

// throw_foreign!(): an exception that is not a panic payload.
TokenStream throw_foreign(Host&, TokenStream) { throw std::runtime_error("not for the host"); }

// host_info!(): `("local file" , is_available)` as a tuple expression.
TokenStream host_info(Host& host, TokenStream) {
  TokenStream inner;
  inner.push(tessoc::make_str_literal(host.local_file(host.call_site()).value_or("none")));
  inner.push(TokenTree::punct(','));
  inner.push(TokenTree::ident(host.is_available() ? "true" : "false"));
  return one(TokenTree::group(Delimiter::Parenthesis, std::move(inner)));
}

// call_site_error!(): a compile_error! made entirely of call-site tokens.
TokenStream call_site_error(Host&, TokenStream) { return code("::core::compile_error!(\"made at the call site\");"); }

// spanned_error!(tok): a compile_error! at the span of its argument.
TokenStream spanned_error(Host&, TokenStream input) {
  TokenStream out = code("compile_error!(\"spanned here\");");
  Span s = input.empty() ? Span::call_site() : input[0].span();
  out.set_spans(s);
  return out;
}

// deep_error!(N): `compile_error!("deep")` inside N nested parentheses.
TokenStream deep_error(Host&, TokenStream input) {
  if (input.size() != 1 || !input[0].is_literal()) tessoc::abort_expansion("expected a count");
  TokenStream out = code("compile_error!(\"deep\");");
  for (int n = std::stoi(std::string(input[0].literal_text())); n > 0; --n) {
    out = one(TokenTree::group(Delimiter::Parenthesis, std::move(out)));
  }
  return out;
}

// #[echo_attr(...)]: the item unchanged.
TokenStream echo_attr(Host&, TokenStream, TokenStream item) { return item; }

// #[show_attr(...)]: the item, then its arguments and the item as text.
TokenStream show_attr(Host&, TokenStream args, TokenStream item) {
  TokenStream out = item;
  out.extend(show("args: " + tessoc::print_tokens(args) + " item: " + tessoc::print_tokens(item)));
  return out;
}

// #[derive(ShowInput)]: the derive input as text.
TokenStream show_input(Host&, TokenStream input) { return show(tessoc::print_tokens(input)); }

// #[derive(NameOf)] with helper `name_of`: implements the stub trait.
TokenStream name_of(Host&, TokenStream input) {
  Shape s = shape_of(input);
  std::string name = s.custom_name.empty() ? s.name : s.custom_name;
  return code("impl ::tessoc_test_support::NameOf for " + s.name + " { fn name_of() -> &'static str { " +
              quoted(name) + " } }");
}

// #[derive(CountFields)] with helper `count_skip`: the number of fields
// (of a struct) or variants (of an enum) not marked #[count_skip].
TokenStream count_fields(Host&, TokenStream input) {
  Shape s = shape_of(input);
  size_t count = 0;
  if (s.body) {
    const TokenStream& b = s.body->stream();
    bool element = false;
    bool skipped = false;
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i].is_punct('#') && i + 1 < b.size() && b[i + 1].is_group(Delimiter::Bracket)) {
        const TokenStream& a = b[i + 1].stream();
        if (!a.empty() && a[0].is_ident("count_skip")) skipped = true;
        ++i;
        continue;
      }
      if (b[i].is_punct(',')) {
        if (element && !skipped) ++count;
        element = skipped = false;
        continue;
      }
      element = true;
    }
    if (element && !skipped) ++count;
  }
  return code("impl ::tessoc_test_support::FieldCount for " + s.name + " { const COUNT: usize = " +
              std::to_string(count) + "; }");
}

// #[derive(Panics)]: always fails.
TokenStream panics(Host&, TokenStream) { tessoc::abort_expansion("Panics always panics"); }

}  // namespace

TESSOC_PLUGIN_TABLE(
    tessoc::plugin::function_like<"echo", &echo>(),
    tessoc::plugin::function_like<"nest", &nest>(),
    tessoc::plugin::function_like<"recurse", &recurse>(),
    tessoc::plugin::function_like<"emit_diag", &emit_diag>(),
    tessoc::plugin::function_like<"env_probe", &env_probe>(),
    tessoc::plugin::function_like<"track", &track>(),
    tessoc::plugin::function_like<"fail", &fail>(),
    tessoc::plugin::function_like<"throw_foreign", &throw_foreign>(),
    tessoc::plugin::function_like<"host_info", &host_info>(),
    tessoc::plugin::function_like<"call_site_error", &call_site_error>(),
    tessoc::plugin::function_like<"spanned_error", &spanned_error>(),
    tessoc::plugin::function_like<"deep_error", &deep_error>(),
    tessoc::plugin::attribute<"echo_attr", &echo_attr>(),
    tessoc::plugin::attribute<"show_attr", &show_attr>(),
    tessoc::plugin::derive<"ShowInput", &show_input, "show_helper">(),
    tessoc::plugin::derive<"NameOf", &name_of, "name_of">(),
    tessoc::plugin::derive<"CountFields", &count_fields, "count_skip">(),
    tessoc::plugin::derive<"Panics", &panics>());

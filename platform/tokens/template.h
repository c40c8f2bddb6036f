// Token templates: generated Rust code written as Rust text with holes.
//
//   static const TokenTemplate kImpl(R"(
//       impl #generics Trait for #name { #(fn #fns() {})* }
//   )");
//   TokenStream out = kImpl.expand({{"generics", g}, {"name", ident}, {"fns", names}});
//
// Template syntax:
//   #name            a hole: the bound value's tokens are inserted.
//   #( ... )*        a repetition: the body is emitted once per element of
//                    the lists bound to the holes inside it, in lock step.
//   #( ... ),*       the same with a separator (any single punct) between
//                    elements. The body may hold several holes, fixed tokens
//                    and nested repetitions.
//   #[...] #![...]   stay literal: a `#` not followed by an identifier or a
//                    parenthesis group is an ordinary token.
//
// Holes inside a repetition that are bound to single values repeat the value
// in every iteration; a list is iterated by the outermost repetition that
// contains it, so nested repetitions take lists of lists.
//
// Fixed template tokens carry the call-site span (or the span given to the
// `_at` forms); inserted tokens keep their own spans and spacing. A template
// punct written right before a hole is emitted Alone, so it never glues to
// the inserted tokens.
//
// Misuse (an unbound hole, a name that is no hole, lists of different
// lengths in one repetition, a list outside a repetition, malformed template
// text) ends the expansion with abort_expansion naming the hole.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc {

class TemplateValue;

// A type of another layer (a syntax node, say) becomes bindable by declaring
// `void to_tokens(const T&, TokenStream& out)` in its namespace; the function
// appends the node's tokens to `out`.
template <class T>
concept ToTokens = !std::is_same_v<T, TokenStream> && !std::is_same_v<T, TokenTree> &&
                   requires(const T& v, TokenStream& out) { to_tokens(v, out); };

namespace template_detail {

struct ValueOps;

// A non-owning view of one bound value.
struct ValueRef {
  const void* obj = nullptr;
  const ValueOps* ops = nullptr;
};

struct ValueOps {
  // Single values: append the tokens. Null for lists.
  void (*append)(const void* obj, TokenStream& out);
  // Single values: how many trees `append` adds at the top level (a guess
  // for `to_tokens` types), so that streams are sized before filling.
  size_t (*count)(const void* obj);
  // Lists: element count and element view. Null for single values.
  size_t (*size)(const void* obj);
  ValueRef (*at)(const void* obj, size_t i);
  bool is_list() const { return size != nullptr; }
};

template <class T>
inline constexpr bool kSingle = std::is_same_v<T, TokenStream> || std::is_same_v<T, TokenTree> || ToTokens<T>;

template <class T>
struct Bindable : std::bool_constant<kSingle<T>> {};
template <class U>
struct Bindable<std::optional<U>> : std::bool_constant<kSingle<U>> {};
template <class U>
struct Bindable<std::vector<U>> : std::bool_constant<Bindable<U>::value || std::is_same_v<U, TemplateValue>> {};

template <class T>
const ValueOps* ops_for();

template <class T>
void append_single(const void* obj, TokenStream& out) {
  const T& v = *static_cast<const T*>(obj);
  if constexpr (std::is_same_v<T, TokenStream>) {
    if (&v == &out) {
      TokenStream copy = v;  // expanding into the stream that is also bound
      out.extend(std::move(copy));
    } else {
      out.extend(v);
    }
  } else if constexpr (std::is_same_v<T, TokenTree>) {
    out.push(v);
  } else {
    to_tokens(v, out);
  }
}

template <class T>
size_t count_single(const void* obj) {
  if constexpr (std::is_same_v<T, TokenStream>) {
    return static_cast<const TokenStream*>(obj)->size();
  } else {
    return 1;
  }
}

template <class T>
struct OpsTable {
  static constexpr ValueOps value{&append_single<T>, &count_single<T>, nullptr, nullptr};
};

template <class U>
struct OpsTable<std::optional<U>> {
  static void append(const void* obj, TokenStream& out) {
    const auto& v = *static_cast<const std::optional<U>*>(obj);
    if (v) append_single<U>(&*v, out);
  }
  static size_t count(const void* obj) {
    const auto& v = *static_cast<const std::optional<U>*>(obj);
    return v ? count_single<U>(&*v) : 0;
  }
  static constexpr ValueOps value{&append, &count, nullptr, nullptr};
};

template <class U>
struct OpsTable<std::vector<U>> {
  static size_t size(const void* obj) { return static_cast<const std::vector<U>*>(obj)->size(); }
  static ValueRef at(const void* obj, size_t i) {
    const U& e = (*static_cast<const std::vector<U>*>(obj))[i];
    if constexpr (std::is_same_v<U, TemplateValue>) {
      return e.ref();
    } else {
      return ValueRef{&e, ops_for<U>()};
    }
  }
  static constexpr ValueOps value{nullptr, nullptr, &size, &at};
};

template <class T>
const ValueOps* ops_for() {
  return &OpsTable<T>::value;
}

// An owned stream whose hole is used once: its trees move to the output.
struct MovedStream {
  static void append(const void* obj, TokenStream& out) {
    auto& v = *const_cast<TokenStream*>(static_cast<const TokenStream*>(obj));
    out.trees().insert(out.trees().end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.trees().clear();
  }
  static constexpr ValueOps value{&append, &count_single<TokenStream>, nullptr, nullptr};
};

// Compiled form of a template: sequences of nodes; groups and repetitions
// that hold holes have a sequence of their own.
struct Node {
  enum class Kind : uint8_t { Fixed, Hole, Group, Repeat };
  Kind kind;
  uint32_t index;  // Fixed: first tree; Hole: slot; Group, Repeat: sequence
  uint32_t count;  // Fixed: number of trees
};

struct Sequence {
  std::vector<Node> nodes;
  uint32_t fixed_trees = 0;            // top-level trees of Fixed and Group nodes
  Delimiter delim = Delimiter::None;   // Group
  std::optional<TokenTree> separator;  // Repeat
  std::vector<uint32_t> slots;         // Repeat: every hole inside, sorted
};

}  // namespace template_detail

template <class T>
concept Bindable = template_detail::Bindable<std::remove_cvref_t<T>>::value;

// The value of one hole: a TokenStream, a TokenTree (an identifier or a
// literal, say), a type with a `to_tokens` hook, an optional of one of those
// (none inserts nothing), or for repetitions a std::vector of any of these
// (or of TemplateValue, for lists of mixed or nested values).
//
// An lvalue is referred to, not copied: it must outlive the expansion, which
// it does when the value is written in the argument list of the call.
// Rvalues are kept inside the value; a TokenStream rvalue whose hole appears
// once, outside repetitions, is moved into the output, so such an argument
// serves one expansion only.
class TemplateValue {
 public:
  TemplateValue(const TokenStream& s) : ext_(&s), ops_(template_detail::ops_for<TokenStream>()) {}
  TemplateValue(TokenStream&& s) : inline_(std::move(s)), ops_(template_detail::ops_for<TokenStream>()) {}
  TemplateValue(const TokenTree& t) : ext_(&t), ops_(template_detail::ops_for<TokenTree>()) {}
  TemplateValue(TokenTree&& t) : inline_(std::move(t)), ops_(template_detail::ops_for<TokenTree>()) {}

  template <Bindable T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, TokenStream> &&
             !std::is_same_v<std::remove_cvref_t<T>, TokenTree>)
  TemplateValue(T&& v) {  // NOLINT: implicit by design, like the overloads above
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_lvalue_reference_v<T>) {
      ext_ = &v;
      ops_ = template_detail::ops_for<V>();
    } else if constexpr (ToTokens<V>) {
      // A temporary node is rendered now; that is the one copy it needs.
      TokenStream s;
      to_tokens(v, s);
      inline_ = std::move(s);
      ops_ = template_detail::ops_for<TokenStream>();
    } else {
      auto owned = std::make_shared<const V>(std::move(v));
      ext_ = owned.get();
      heap_ = std::move(owned);
      ops_ = template_detail::ops_for<V>();
    }
  }

  // Text and numbers are not tokens by themselves: make an identifier or a
  // literal explicitly (make_ident, make_int_literal, make_str_literal in
  // tokens/literal.h).
  TemplateValue(const char*) = delete;
  TemplateValue(std::string_view) = delete;
  TemplateValue(const std::string&) = delete;
  template <class T>
    requires std::is_arithmetic_v<T>
  TemplateValue(T) = delete;

  template_detail::ValueRef ref() const {
    if (auto* s = std::get_if<TokenStream>(&inline_)) return {s, ops_};
    if (auto* t = std::get_if<TokenTree>(&inline_)) return {t, ops_};
    return {ext_, ops_};
  }
  // Like ref(), but an owned stream is given up to the expansion.
  template_detail::ValueRef take() const {
    if (auto* s = std::get_if<TokenStream>(&inline_)) return {s, &template_detail::MovedStream::value};
    return ref();
  }

 private:
  // Mutable: take() lets the expansion move an owned stream out of an
  // argument list, which is const.
  mutable std::variant<std::monostate, TokenStream, TokenTree> inline_;
  std::shared_ptr<const void> heap_;
  const void* ext_ = nullptr;
  const template_detail::ValueOps* ops_ = nullptr;
};

struct TemplateArg {
  std::string_view name;  // the hole's name, without `#`
  TemplateValue value;
};

// A template lexed and analysed once; expanding it is linear in its output.
// Construction never throws on bad text: the problem is reported when the
// template is expanded, so a malformed static template cannot crash loading.
class TokenTemplate {
 public:
  explicit TokenTemplate(std::string_view text);

  TokenStream expand(std::initializer_list<TemplateArg> args) const { return expand_at(Span::call_site(), args); }
  TokenStream expand(std::span<const TemplateArg> args) const { return expand_at(Span::call_site(), args); }
  // Fixed tokens get `span` instead of the call site.
  TokenStream expand_at(Span span, std::initializer_list<TemplateArg> args) const {
    return expand_at(span, std::span<const TemplateArg>(args.begin(), args.size()));
  }
  TokenStream expand_at(Span span, std::span<const TemplateArg> args) const;

  // Appends to `out` instead of returning a new stream.
  void expand_into(TokenStream& out, std::initializer_list<TemplateArg> args) const {
    expand_into_at(out, Span::call_site(), std::span<const TemplateArg>(args.begin(), args.size()));
  }
  void expand_into(TokenStream& out, std::span<const TemplateArg> args) const {
    expand_into_at(out, Span::call_site(), args);
  }
  void expand_into_at(TokenStream& out, Span span, std::initializer_list<TemplateArg> args) const {
    expand_into_at(out, span, std::span<const TemplateArg>(args.begin(), args.size()));
  }
  void expand_into_at(TokenStream& out, Span span, std::span<const TemplateArg> args) const;

  // Empty when the text is a valid template.
  const std::string& error() const { return error_; }

 private:
  class Compiler;
  class Expander;

  [[noreturn]] void fail(const std::string& message) const;

  std::string excerpt_;  // start of the text, for messages
  std::string error_;
  std::vector<std::string> names_;  // hole names, indexed by slot
  std::vector<uint8_t> once_;       // by slot: the hole appears once, outside repetitions
  std::vector<uint32_t> by_name_;   // slots sorted by name
  std::vector<TokenTree> fixed_;    // fixed tokens, call-site spans
  std::vector<template_detail::Sequence> seqs_;  // seqs_[0] is the whole template
};

// One-shot forms: the text is lexed on every call. Prefer a static
// TokenTemplate on hot paths.
TokenStream expand_template(std::string_view text, std::initializer_list<TemplateArg> args);
TokenStream expand_template_at(Span span, std::string_view text, std::initializer_list<TemplateArg> args);

// Groups around a stream, with the given span on both delimiters.
TokenTree paren(TokenStream inner, Span span = Span::call_site());
TokenTree brace(TokenStream inner, Span span = Span::call_site());
TokenTree bracket(TokenStream inner, Span span = Span::call_site());

// The items one after another with an Alone `sep` punct (at `sep_span`)
// between them; no trailing separator.
TokenStream join(const std::vector<TokenStream>& items, char sep, Span sep_span = Span::call_site());
TokenStream join(const std::vector<TokenTree>& items, char sep, Span sep_span = Span::call_site());

}  // namespace tessoc

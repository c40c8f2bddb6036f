// Configuration: the `--cfg` options, `cfg` predicates, and the
// configuring of an item before a macro of ours reads it.
//
// The host evaluates configuration only where it changes what our macros
// see; everything else stays in the output for the compiler, which
// evaluates it again with the same options. Predicates hold against the
// `--cfg` options alone (no target or default names).
#pragma once

#include <functional>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "tokens/token.h"

namespace tessoc::host {

class CfgSet {
 public:
  // `--cfg NAME` or `--cfg NAME="VALUE"`.
  void add(std::string name, std::optional<std::string> value) { set_.emplace(std::move(name), std::move(value)); }
  bool empty() const { return set_.empty(); }
  bool holds(std::string_view name, std::optional<std::string_view> value) const;

  // Evaluates the single predicate of `list` (the contents of `cfg(...)`
  // or a `cfg_attr`'s first element). Throws SpannedError with the
  // compiler's text for a malformed predicate.
  bool eval(const TokenStream& list, size_t begin, size_t end, Span end_span) const;
  // `#[cfg(pred)]`'s bracket: whether it holds. Throws as eval.
  bool cfg_holds(const TokenTree& bracket) const;
  // Appends to `out` the attributes that `#[cfg_attr(pred, a, b)]` stands
  // for: `#[a] #[b]` when pred holds (cfg_attrs among them expanded in
  // turn), nothing when not. `hash` is the attribute's `#`. Throws as eval.
  void expand_cfg_attr(const TokenTree& hash, const TokenTree& bracket, TokenStream& out) const;

 private:
  bool eval_one(const TokenStream& s, size_t begin, size_t end, int depth) const;
  std::multimap<std::string, std::optional<std::string>, std::less<>> set_;
};

// `#[cfg_attr(...)]`'s bracket, with the compiler's check of its shape.
bool is_cfg_attr(const TokenTree& bracket);
bool is_cfg(const TokenTree& bracket);

// Whether `#[cfg_attr(...)]` holds, at any depth of nested cfg_attrs, an
// attribute for which `wanted` is true.
bool cfg_attr_holds(const TokenTree& bracket, const std::function<bool(const TokenTree& bracket)>& wanted);

}  // namespace tessoc::host

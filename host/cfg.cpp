/*
 * Decides whether `cfg` predicates hold against the `--cfg` options and turns `cfg_attr`s into the
 * attributes they stand for. cfg_holds and expand_cfg_attr take the predicate out of the bracket
 * and hand it to eval, which passes one pattern to the recursive eval_one; names and values end up
 * in holds. Callers test the bracket with is_cfg or is_cfg_attr first, since the evaluating
 * functions use its list unchecked. Malformed predicates leave as SpannedError.
 */
#include "host/cfg.h"

#include "host/token_scan.h"
#include "tokens/error.h"
#include "tokens/literal.h"

namespace tessoc::host {

namespace {

// Nested all/any/not beyond this are refused rather than risk the stack.
constexpr int kMaxPredicateDepth = 256;

// The attribute that the element s[begin, end) of a cfg_attr's list
// stands for, in brackets like the cfg_attr's own.
TokenTree element_attr(const TokenTree& bracket, const TokenStream& s, size_t begin, size_t end) {
  return rebuild(bracket, TokenStream(std::vector<TokenTree>(s.begin() + static_cast<ptrdiff_t>(begin),
                                                             s.begin() + static_cast<ptrdiff_t>(end))));
}

}  // namespace

// One name may carry several values, so its whole range is searched. A bare name and a name with a
// value are different entries: after `--cfg feature="a"`, `feature = "a"` holds but plain
// `feature` does not.
bool CfgSet::holds(std::string_view name, std::optional<std::string_view> value) const {
  auto [it, stop] = set_.equal_range(name);
  for (; it != stop; ++it) {
    if (it->second.has_value() == value.has_value() && (!value || *it->second == *value)) return true;
  }
  return false;
}

// Reads only up to the first comma in the range; whatever follows it is left for the caller to
// judge.
bool CfgSet::eval(const TokenStream& s, size_t begin, size_t end, Span end_span) const {
  size_t e = comma_at(s, begin, end);
  if (e == begin) throw SpannedError(begin < end ? s[begin].span() : end_span, "expected 1 cfg-pattern");
  return eval_one(s, begin, e, 0);
}

// The range must not be empty, as s[begin] is read at once; eval and the element check below see
// to that. Depth starts at 0 and grows by one for each enclosing `not`, `all` or `any`.
bool CfgSet::eval_one(const TokenStream& s, size_t begin, size_t end, int depth) const {
  if (depth > kMaxPredicateDepth) throw SpannedError(s[begin].span(), "cfg predicate nested too deeply");
  const TokenTree& head = s[begin];
  if (!head.is_ident()) {
    if (head.is_literal()) throw SpannedError(head.span(), "unsupported literal");
    throw SpannedError(head.span(), "expected identifier");
  }
  if (begin + 1 == end) {
    // The raw form `r#true` passes both tests by and is looked up among the options instead of
    // being a constant.
    if (!head.is_raw() && head.ident_text() == "true") return true;
    if (!head.is_raw() && head.ident_text() == "false") return false;
    return holds(head.ident_text(), std::nullopt);
  }
  const TokenTree& next = s[begin + 1];
  if (next.is_punct('=') && begin + 3 == end) {
    std::string_view lit = s[begin + 2].literal_text();
    // The prefixes admit `"v"`, `r"v"` and `r#"v"#`, and keep out kinds such as `b"v"`.
    bool str = is_string_literal(s[begin + 2]) && (lit.starts_with('"') || lit.starts_with("r\"") || lit.starts_with("r#"));
    if (!str) {
      throw SpannedError(s[begin + 2].span(), "literal in `cfg` predicate value must be a string");
    }
    return holds(head.ident_text(), string_value(s[begin + 2]));
  }
  if (next.is_group(Delimiter::Parenthesis) && begin + 2 == end) {
    std::string_view op = head.ident_text();
    const TokenStream& list = next.stream();
    std::vector<std::pair<size_t, size_t>> parts;
    for_each_element(list, 0, list.size(), [&](size_t k, size_t e) {
      if (k == e) throw SpannedError(k < list.size() ? list[k].span() : next.close_span(), "expected 1 cfg-pattern");
      parts.emplace_back(k, e);
    });
    if (op == "not") {
      if (parts.size() != 1) throw SpannedError(head.span().join(next.close_span()), "expected 1 cfg-pattern");
      return !eval_one(list, parts[0].first, parts[0].second, depth + 1);
    }
    if (op == "all" || op == "any") {
      // Every element is checked, so that a malformed one is reported
      // whatever the others say.
      bool all = true, any = false;
      // With no parts the starting values stand: `all` is true and `any` is false.
      for (auto [k, e] : parts) {
        bool v = eval_one(list, k, e, depth + 1);
        all = all && v;
        any = any || v;
      }
      return op == "all" ? all : any;
    }
    throw SpannedError(head.span(), "invalid predicate `" + std::string(op) + "`");
  }
  if (is_path_sep(s, begin + 1, end)) throw SpannedError(head.span(), "`cfg` predicate key must be an identifier");
  throw SpannedError(next.span(), "expected one of `(`, `,`, `)` or `=`");
}

bool is_cfg(const TokenTree& bracket) { return attr_list(bracket, "cfg") != nullptr; }
bool is_cfg_attr(const TokenTree& bracket) { return attr_list(bracket, "cfg_attr") != nullptr; }

bool CfgSet::cfg_holds(const TokenTree& bracket) const {
  const TokenTree& list = *attr_list(bracket, "cfg");
  const TokenStream& s = list.stream();
  size_t n = s.size();
  if (n > 0 && s[n - 1].is_punct(',')) --n;  // `cfg(a,)`
  // With one trailing comma taken off, a comma still found means a second pattern, as in `cfg(a,
  // b)`, which eval would pass over without an error.
  size_t e = comma_at(s, 0, n);
  if (e != n) throw SpannedError(s[e].span(), "expected 1 cfg-pattern");
  return eval(s, 0, n, list.close_span());
}

// A nested cfg_attr can throw after earlier attributes have reached `out`, so a caller that drops
// malformed ones passes a stream of its own and appends it only on success.
void CfgSet::expand_cfg_attr(const TokenTree& hash, const TokenTree& bracket, TokenStream& out) const {
  const TokenTree& list = *attr_list(bracket, "cfg_attr");
  const TokenStream& s = list.stream();
  size_t pred_end = comma_at(s, 0, s.size());
  // `cfg_attr(, x)` gives 0 here and `cfg_attr(a)` the size of the list; both are errors.
  if (pred_end == 0 || pred_end == s.size()) {
    throw SpannedError(pred_end == 0 && !s.empty() ? s[0].span() : list.close_span(),
                       pred_end == 0 ? "expected 1 cfg-pattern" : "expected `,`, found end of `cfg_attr` input");
  }
  if (!eval(s, 0, pred_end, list.close_span())) return;
  for_each_element(s, pred_end + 1, s.size(), [&](size_t k, size_t e) {
    if (k == e) return;  // a trailing comma
    TokenTree attr = element_attr(bracket, s, k, e);
    if (is_cfg_attr(attr)) {
      expand_cfg_attr(hash, attr, out);
    } else {
      out.push(hash);
      out.push(std::move(attr));
    }
  });
}

// The predicate is skipped, not evaluated: an attribute behind a false predicate is found too, and
// a malformed predicate raises nothing here.
bool cfg_attr_holds(const TokenTree& bracket, const std::function<bool(const TokenTree& bracket)>& wanted) {
  const TokenStream& s = attr_list(bracket, "cfg_attr")->stream();
  size_t pred_end = comma_at(s, 0, s.size());
  bool found = false;
  if (pred_end >= s.size()) return false;
  for_each_element(s, pred_end + 1, s.size(), [&](size_t k, size_t e) {
    if (found || k == e) return;
    TokenTree attr = element_attr(bracket, s, k, e);
    found = is_cfg_attr(attr) ? cfg_attr_holds(attr, wanted) : wanted(attr);
  });
  return found;
}

}  // namespace tessoc::host

// Configuring an item before a macro of ours reads it: its cfg_attrs
// expanded, its fields and variants under a false `cfg` removed; and the
// item as it stays in the output, rid of the derives' helper attributes.
#include <algorithm>

#include "host/expand.h"
#include "host/token_scan.h"
#include "tokens/error.h"

namespace tessoc::host {

namespace {

bool is_cfg_or_cfg_attr(const TokenTree& bracket) {
  AttrPath p = attr_path(bracket);
  return p.single && (p.name == "cfg" || p.name == "cfg_attr");
}

// Whether the attributes at the start of any element of `s`, or of a
// group one level down (a variant's fields), configure anything.
bool configures(const TokenStream& s, int levels) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_outer_attr(s, i, s.size()) && is_cfg_or_cfg_attr(s[i + 1])) return true;
    if (levels > 0 && s[i].is_group() && !s[i].is_group(Delimiter::Bracket) && configures(s[i].stream(), levels - 1))
      return true;
  }
  return false;
}

}  // namespace

bool Expander::item_enabled(const TokenStream& in, size_t attrs_begin, size_t attrs_end) {
  for (size_t a = attrs_begin; a + 1 < attrs_end; a += 2) {
    if (!is_cfg(in[a + 1])) continue;
    try {
      if (!cfg_.cfg_holds(in[a + 1])) return false;
    } catch (const SpannedError& e) {
      report_error(e.span(), e.message());
    }
  }
  return true;
}

void Expander::expand_cfg_attrs(const TokenStream& in, size_t begin, size_t end,
                                const std::function<bool(const TokenTree&)>& expand, TokenStream& out) {
  for (size_t a = begin; a + 1 < end; a += 2) {
    const TokenTree& g = in[a + 1];
    if (is_cfg_attr(g) && expand(g)) {
      // A malformed one is reported and goes, so that what follows does
      // not meet it again.
      TokenStream expanded;
      try {
        cfg_.expand_cfg_attr(in[a], g, expanded);
      } catch (const SpannedError& e) {
        report_error(e.span(), e.message());
        continue;
      }
      out.extend(std::move(expanded));
      continue;
    }
    out.push(in[a]);
    out.push(g);
  }
}

bool Expander::configure_body(const TokenTree& body, bool variants, TokenTree& out) {
  if (!configures(body.stream(), variants ? 1 : 0)) return false;
  std::optional<std::vector<Element>> elements = body_elements(body, variants);
  if (!elements) return false;
  const TokenStream& s = body.stream();
  auto all = [](const TokenTree&) { return true; };
  TokenStream result;
  result.reserve(s.size());
  for (const Element& e : *elements) {
    TokenStream attrs;
    expand_cfg_attrs(s, e.begin, e.attrs_end, all, attrs);
    bool enabled = true;
    TokenStream kept;  // the attributes without the `cfg`s that held
    for (size_t a = 0; a + 1 < attrs.size(); a += 2) {
      if (is_cfg(attrs[a + 1])) {
        try {
          if (!cfg_.cfg_holds(attrs[a + 1])) enabled = false;
          continue;
        } catch (const SpannedError& err) {
          report_error(err.span(), err.message());
        }
      }
      kept.push(attrs[a]);
      kept.push(attrs[a + 1]);
    }
    if (!enabled) continue;
    if (!result.empty() && !result.trees().back().is_punct(',')) {
      result.push(TokenTree::punct(',', Spacing::Alone, s[e.begin].span()));
    }
    result.extend(std::move(kept));
    for (size_t k = e.attrs_end; k < e.next; ++k) {
      TokenTree fields;
      if (k == e.fields && configure_body(s[k], false, fields)) {
        result.push(std::move(fields));
      } else {
        result.push(s[k]);
      }
    }
  }
  out = rebuild(body, std::move(result));
  return true;
}

bool Expander::is_helper_attr(const TokenTree& bracket, const Helpers& helpers) {
  AttrPath p = attr_path(bracket);
  return p.single && std::find(helpers.begin(), helpers.end(), p.name) != helpers.end();
}

// Drops helper attributes at the start of every comma-separated element of
// a body: fields, or variants and the fields of each variant. A `,` inside
// a field's type splits it here too, harmlessly: no attribute follows one.
TokenStream Expander::strip_helpers(const TokenStream& s, bool variants, const Helpers& helpers) {
  auto holds_helper = [&helpers](const TokenTree& g) {
    return cfg_attr_holds(g, [&helpers](const TokenTree& a) { return is_helper_attr(a, helpers); });
  };
  TokenStream out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    size_t attrs = i;
    while (is_outer_attr(s, i, n)) i += 2;
    if (i > attrs) {
      TokenStream expanded;
      expand_cfg_attrs(s, attrs, i, holds_helper, expanded);
      for (size_t a = 0; a + 1 < expanded.size(); a += 2) {
        if (is_helper_attr(expanded[a + 1], helpers)) continue;
        out.push(expanded[a]);
        out.push(expanded[a + 1]);
      }
    }
    if (variants && i + 1 < n && s[i].is_ident() &&
        (s[i + 1].is_group(Delimiter::Parenthesis) || s[i + 1].is_group(Delimiter::Brace))) {
      out.push(s[i]);
      out.push(rebuild(s[i + 1], strip_helpers(s[i + 1].stream(), false, helpers)));
      i += 2;
    }
    while (i < n && !s[i].is_punct(',')) out.push(s[i++]);
    if (i < n) out.push(s[i++]);
  }
  return out;
}

}  // namespace tessoc::host

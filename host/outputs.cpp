// What the walk does with a macro's output: the quick test of whether it
// holds anything to expand, the walk of it, and the search of our outputs
// for the compile_error! invocations that report their errors.
#include <string>

#include "host/expand.h"
#include "host/token_scan.h"
#include "tokens/error.h"
#include "tokens/literal.h"

namespace tessoc::host {

namespace {

// How many group levels may_expand searches before assuming the worst.
constexpr int kCheckLevels = 32;

// Whether an identifier `name` appears at any depth; a quick scan, so that
// the outputs without one (nearly all) skip the full search.
bool mentions(const TokenStream& s, std::string_view name) {
  std::vector<const TokenStream*> todo{&s};
  while (!todo.empty()) {
    const TokenStream* cur = todo.back();
    todo.pop_back();
    for (const TokenTree& t : *cur) {
      if (t.is_group()) {
        todo.push_back(&t.stream());
      } else if (t.is_ident() && t.ident_text() == name) {
        return true;
      }
    }
  }
  return false;
}

// A string literal's text between its quotes, as written: what a message
// whose escapes cannot be read still shows.
std::string written_text(const TokenTree& literal) {
  std::string_view t = literal.literal_text();
  size_t open = t.find('"');
  size_t close = t.rfind('"');
  if (open == std::string_view::npos || close <= open) return std::string(t);
  return std::string(t.substr(open + 1, close - open - 1));
}

}  // namespace

// Every edit of the walk starts at a `name!` of a function-like macro, an
// attribute naming an attribute macro or a derive of ours (perhaps inside
// a cfg_attr), or a `use` or `extern crate` of a plug-in crate; a stream
// without one (derive outputs name our traits, not our macros) is left
// unchanged. Searching a bounded number of levels keeps the repeated checks
// of nested groups linear.
bool Expander::may_expand(const TokenStream& s, int levels) const {
  const size_t n = s.size();
  // Derive outputs are mostly identifiers and puncts: each is looked at
  // once, an invocation from its `!`, the rare one-word tests by length.
  for (size_t i = 0; i < n; ++i) {
    const TokenTree& t = s[i];
    switch (t.kind()) {
      case TokenKind::Ident: {
        std::string_view text = t.ident_text();
        if ((text.size() == 3 || text.size() == 5) && !t.is_raw() && (text == "use" || text == "crate")) {
          if (macros_.plugin_crate_at(s, i + 1, n)) return true;
        }
        break;
      }
      case TokenKind::Punct:
        if (t.punct_char() == '!' && i > 0 && s[i - 1].is_ident() && macros_.maybe_ours(s[i - 1].ident_text()) &&
            macros_.function(s[i - 1].ident_text())) {
          return true;
        }
        break;
      case TokenKind::Group:
        if (i > 0 && t.is_group(Delimiter::Bracket) && s[i - 1].is_punct('#') && names_macro_attr_or_cfg(t)) {
          return true;
        }
        if (levels == 0 || may_expand(t.stream(), levels - 1)) return true;
        break;
      case TokenKind::Literal:
        break;
    }
  }
  return false;
}

TokenStream Expander::walk_output(TokenStream output, Ctx ctx) {
  if (ctx.depth + kCheckLevels < kMaxWalkDepth && !may_expand(output, kCheckLevels)) return output;
  return walk_all(output, ctx);
}

TokenTree Expander::walk_group(const TokenTree& group, Ctx ctx, Mode mode) {
  if (ctx.depth + 1 > kMaxWalkDepth) {
    if (!too_deep_reported_) report_error(group.span(), "delimiters nested too deeply to expand");
    too_deep_reported_ = true;
    return group;
  }
  if (ctx.depth + kCheckLevels < kMaxWalkDepth && !may_expand(group.stream(), kCheckLevels)) return group;
  uint64_t before = edits_;
  TokenStream inner = walk_all(group.stream(), Ctx{mode, ctx.depth + 1, ctx.expansions});
  if (edits_ == before) return group;  // nothing expanded inside: keep the shared original
  return rebuild(group, std::move(inner));
}

void Expander::report_compile_errors() {
  for (auto& [span, message] : compile_errors_) report_error(span, std::move(message));
  compile_errors_.clear();
}

void Expander::find_compile_errors(const TokenStream& s, int depth) {
  if (depth == 0 && !mentions(s, "compile_error")) return;
  if (depth > kMaxWalkDepth) {
    // What lies deeper is not searched: say so rather than pass it over.
    if (!search_too_deep_reported_ && !s.empty()) {
      report_error(join_or_first(s[0].span(), s[s.size() - 1].span()),
                   "macro output nested too deeply to search for `compile_error!`");
    }
    search_too_deep_reported_ = true;
    return;
  }
  bool cfg_pending = false;  // a `#[cfg]` guards the next item
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_outer_attr(s, i, s.size())) {
      AttrPath p = attr_path(s[i + 1]);
      if (p.single && p.name == "cfg") cfg_pending = true;
      ++i;
      continue;
    }
    if (s[i].is_ident("macro_rules") && i + 3 < s.size() && s[i + 1].is_punct('!') && s[i + 2].is_ident()) {
      i += 3;
      cfg_pending = false;
      continue;
    }
    auto path = path_at(s, i, s.size());
    if (path && path->end + 1 < s.size() && s[path->end].is_punct('!') && s[path->end + 1].is_group()) {
      size_t first = is_path_sep(s, i, s.size()) ? i + 2 : i;
      size_t segments = (path->last - first) / 3 + 1;
      bool std_root = segments == 1 || (segments == 2 && (s[first].is_ident("core") || s[first].is_ident("std")));
      const TokenTree& g = s[path->end + 1];
      const TokenStream& args = g.stream();
      if (s[path->last].is_ident("compile_error") && std_root && !cfg_pending && !args.empty() &&
          is_string_literal(args[0]) && (args.size() == 1 || (args.size() == 2 && args[1].is_punct(',')))) {
        Span site = join_or_first(s[i].span(), g.close_span());
        std::string message;
        try {
          message = string_value(args[0]);
        } catch (const SpannedError&) {
          // An escape that cannot be read: the message as written.
          message = written_text(args[0]);
        }
        compile_errors_.emplace_back(site, std::move(message));
      } else {
        find_compile_errors(args, depth + 1);
      }
      cfg_pending = false;
      i = path->end + 1;
      continue;
    }
    if (path) {
      i = path->end - 1;
      continue;
    }
    if (s[i].is_group()) {
      if (!cfg_pending) find_compile_errors(s[i].stream(), depth + 1);
      cfg_pending = false;
    } else if (s[i].is_punct(';')) {
      cfg_pending = false;
    }
  }
}

}  // namespace tessoc::host

// The walk: one pass over the file's tokens in order (see expand.h), and
// the calls into the plug-ins.
#include "host/expand.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "host/token_scan.h"
#include "tokens/error.h"

namespace tessoc::host {

using plugin::Diagnostic;
using plugin::Level;
using plugin::MacroInfo;
using plugin::MacroKind;

namespace {

// Where a function-like macro's expansion can stand without parentheses:
// after nothing, `,`, `;`, `=`, `=>`, an opening delimiter or a keyword that
// takes a whole expression, and before nothing, `,` or `;`.
bool needs_parens(const TokenStream& in, size_t begin, size_t first, size_t after, size_t end,
                  const TokenStream& expansion) {
  // A single tree cannot be torn apart by the operators around it, and an empty expansion has
  // nothing to wrap.
  if (expansion.size() <= 1) return false;
  bool prev_ok = first == begin;
  if (!prev_ok) {
    const TokenTree& p = in[first - 1];
    // Tells a lone `=` from the tail of a longer operator. In `a == m!()` the tree before is `=`
    // with a joint `=` ahead of it, so it does not count as an assignment and the expansion gets
    // parentheses.
    bool joint_before = first - 1 > begin && in[first - 2].is_punct() && in[first - 2].spacing() == Spacing::Joint;
    prev_ok = p.is_punct(',') || p.is_punct(';') || (p.is_punct('=') && !joint_before) ||
              (p.is_punct('>') && joint_before && in[first - 2].is_punct('=')) || p.is_keyword("return") ||
              p.is_keyword("break") || p.is_keyword("in") || p.is_group(Delimiter::Brace);
  }
  bool next_ok = after == end || in[after].is_punct(',') || in[after].is_punct(';');
  return !(prev_ok && next_ok);
}

// The derive list element's registered macro, if it names one.
const MacroInfo* registered_derive(const TokenStream& list, size_t k, size_t e, const MacroTable& macros) {
  // The path must fill the whole element, and only its last segment is looked up: `a::b::D` is
  // searched for as `D`.
  auto path = path_at(list, k, e);
  if (!path || path->end != e) return nullptr;
  return macros.derive(list[path->last].ident_text());
}

bool is_derive_target(ItemKind k) { return k == ItemKind::Struct || k == ItemKind::Enum || k == ItemKind::Union; }

void copy(const TokenStream& in, size_t begin, size_t end, TokenStream& out) {
  for (size_t k = begin; k < end; ++k) out.push(in[k]);
}

}  // namespace

// The services of one invocation: spans made at the call site or unknown to
// the host resolve to the invocation's span.
class Expander::Services final : public plugin::CallServices {
 public:
  Services(Expander& ex, Span site) : ex_(ex), site_(site) {}

  // A span passes unchanged only if it lies, in order, within the text of a file the source map
  // knows. Call-site spans, unknown files, `lo` beyond `hi` and ends past the text all become the
  // invocation's span, so that a plug-in's span never indexes outside a source.
  Span map(Span s) const override {
    if (s.is_call_site()) return site_;
    const SourceMap& sm = ex_.sources();
    if (!sm.has_file(s.file) || s.lo > s.hi || s.hi > sm.file(s.file).text.size()) return site_;
    return s;
  }
  // Both ends are mapped before the files are compared, so two spans unknown to the host join at
  // the invocation instead of failing.
  std::optional<Span> join(Span a, Span b) override {
    a = map(a);
    b = map(b);
    if (a.file != b.file) return std::nullopt;
    return a.join(b);
  }
  // Asked again after mapping, because the invocation's own span is returned by map without being
  // checked.
  std::optional<std::string> local_file(Span s) override {
    s = map(s);
    if (!ex_.sources().has_file(s.file)) return std::nullopt;
    return ex_.sources().file(s.file).path;
  }
  // The diagnostic is taken apart and rebuilt so that the span of each part is mapped; a part
  // without a span stays without one.
  void emit(const Diagnostic& d) override {
    std::vector<plugin::DiagnosticPart> parts = d.parts();
    for (auto& p : parts) {
      if (p.span) p.span = map(*p.span);
    }
    ex_.emit(Diagnostic::from_parts(std::move(parts)));
  }
  std::optional<std::string> env_var(std::string_view name) override { return ex_.read_env(name); }
  void track_path(std::string_view path) override { ex_.track_path(path); }
  plugin::CallTimes* phase_times() override { return ex_.times_; }

 private:
  Expander& ex_;
  Span site_;
};

// A derive counts only if its list names at least one registered macro, so `#[derive(Debug)]` with
// no `Debug` of ours is left alone.
bool Expander::names_macro_attr(const TokenTree& bracket) const {
  AttrPath p = attr_path(bracket);
  if (macros_.maybe_ours(p.name) && macros_.attribute(p.name)) return true;
  return p.single && p.name == "derive" && has_registered_derive(bracket);
}

// The cfg_attr's predicate is not evaluated at this point; one that would turn out false still
// answers true, and at_attrs then expands it to nothing.
bool Expander::names_macro_attr_or_cfg(const TokenTree& bracket) const {
  if (names_macro_attr(bracket)) return true;
  return is_cfg_attr(bracket) && cfg_attr_holds(bracket, [this](const TokenTree& a) { return names_macro_attr(a); });
}

// is_derive_attr must come first: the list is then taken from the bracket's second tree without
// another check.
bool Expander::has_registered_derive(const TokenTree& bracket) const {
  if (!is_derive_attr(bracket)) return false;
  const TokenStream& list = bracket.stream()[1].stream();
  bool found = false;
  for_each_element(list, 0, list.size(), [&](size_t k, size_t e) {
    if (registered_derive(list, k, e, macros_)) found = true;
  });
  return found;
}

// An override wins over the process environment. The first read of each name is recorded with its
// result, an unset variable included; later reads still get an answer but add no second record.
std::optional<std::string> Expander::read_env(std::string_view name) {
  std::optional<std::string> value;
  auto it = env_overrides_.find(std::string(name));
  if (it != env_overrides_.end()) {
    value = it->second;
  } else if (const char* v = std::getenv(std::string(name).c_str())) {
    value = v;
  }
  if (env_seen_.insert(std::string(name)).second) env_reads_.push_back({std::string(name), value});
  return value;
}

void Expander::track_path(std::string_view path) {
  if (paths_seen_.insert(std::string(path)).second) tracked_paths_.emplace_back(path);
}

void Expander::report_error(Span span, std::string message, std::vector<std::string> helps) {
  Diagnostic d = Diagnostic::spanned(span, Level::Error, std::move(message));
  for (auto& h : helps) d.help(std::move(h));
  reporter_.report(d);
}

// The gate before each plug-in call. Reaching the limit is reported once: abandon_ then makes
// later calls return false silently and lets the nested walks unwind, until the outermost
// expansion clears it.
bool Expander::enter(Ctx ctx, Span site, const MacroInfo& macro) {
  if (abandon_) return false;
  if (ctx.expansions < kRecursionLimit) return true;
  std::string what = macro.kind == MacroKind::Derive      ? "#[derive(" + macro.name + ")]"
                     : macro.kind == MacroKind::Attribute ? "#[" + macro.name + "]"
                                                          : macro.name + "!";
  report_error(site, "recursion limit reached while expanding `" + what + "`",
               {"consider increasing the recursion limit by adding a `#![recursion_limit = \"" +
                std::to_string(2 * kRecursionLimit) + "\"]` attribute to your crate"});
  abandon_ = true;
  return false;
}

std::optional<TokenStream> Expander::call(const MacroInfo& macro, Span site, std::span<const TokenStream> inputs,
                                          Ctx ctx) {
  return call_with(macro, site, inputs, ctx);
}

std::optional<TokenStream> Expander::call(const MacroInfo& macro, Span site,
                                          std::span<const plugin::EncodedStream> inputs, Ctx ctx) {
  return call_with(macro, site, inputs, ctx);
}

// An empty result means the call was refused or the macro panicked. Either way the error has
// already been reported, so callers just put out nothing and need no message of their own.
template <class Input>
std::optional<TokenStream> Expander::call_with(const MacroInfo& macro, Span site, std::span<const Input> inputs,
                                               Ctx ctx) {
  if (!enter(ctx, site, macro)) return std::nullopt;
  Services services(*this, site);
  plugin::CallOutcome r = plugin::call_macro(macro, services, inputs);
  if (r.ok) return std::move(r.output);
  std::string head = macro.kind == MacroKind::Derive      ? "proc-macro derive `" + macro.name + "` panicked"
                     : macro.kind == MacroKind::Attribute ? "custom attribute `" + macro.name + "` panicked"
                                                          : "proc macro `" + macro.name + "` panicked";
  std::vector<std::string> helps;
  if (r.message) helps.push_back("message: " + *r.message);
  report_error(site, std::move(head), std::move(helps));
  return std::nullopt;
}

TokenStream Expander::expand_file(const TokenStream& tokens) {
  // Imports are registered before the walk, which relies on the macro table to recognise our
  // names.
  macros_.add_imports(tokens);
  TokenStream out = walk_all(tokens, Ctx{Mode::Items, 0, 0});
  report_compile_errors();
  return out;
}

void Expander::expand_file(const TokenStream& tokens, const PieceSink& sink) {
  macros_.add_imports(tokens);
  // The walk knows the file's top level by comparing its input's address with sink_input_, so
  // `tokens` itself must be walked, not a copy. Both pointers are cleared afterwards, before the
  // remaining tokens are handed over.
  sink_ = &sink;
  sink_input_ = &tokens;
  // Starts at 1 because flush_pieces looks at the tree before this index.
  piece_checked_ = 1;
  piece_end_ = 0;
  TokenStream rest = walk_all(tokens, Ctx{Mode::Items, 0, 0});
  sink_ = nullptr;
  sink_input_ = nullptr;
  if (!rest.empty()) sink(rest);
  report_compile_errors();
}

// Hands the sink everything up to the last good break found so far and keeps the rest in `out`.
// With `struct A; fn f() {} fn` the breaks are at 3 and 7: if 7 trees are enough, they go out and
// the last `fn` stays to be joined by what follows.
void Expander::flush_pieces(TokenStream& out) {
  // The printer puts a newline after a top-level `;` (when it cannot join
  // what follows) or brace group (when what follows does not continue it).
  std::vector<TokenTree>& v = out.trees();
  // Each position is checked once: the index survives between calls, which works because `out`
  // only grows at its end between flushes.
  for (; piece_checked_ < v.size(); ++piece_checked_) {
    const TokenTree& last = v[piece_checked_ - 1];
    const TokenTree& next = v[piece_checked_];
    bool ends = (last.is_punct(';') && last.spacing() == Spacing::Alone) || last.is_group(Delimiter::Brace);
    bool starts = next.is_punct('#') || (next.is_ident() && !next.is_keyword("else") && !next.is_keyword("as"));
    if (ends && starts) piece_end_ = piece_checked_;
  }
  // Without a break, or with too short a piece, nothing is sent; a break already found is kept for
  // the next call.
  if (piece_end_ == 0 || piece_end_ < piece_trees_) return;
  TokenStream piece(std::vector<TokenTree>(std::make_move_iterator(v.begin()),
                                           std::make_move_iterator(v.begin() + static_cast<ptrdiff_t>(piece_end_))));
  v.erase(v.begin(), v.begin() + static_cast<ptrdiff_t>(piece_end_));
  // The front of the vector is gone, so the index moves back by the same amount.
  piece_checked_ -= piece_end_;
  piece_end_ = 0;
  if (piece_checked_ == 0) piece_checked_ = 1;
  (*sink_)(piece);
}

TokenStream Expander::walk_all(const TokenStream& in, Ctx ctx) {
  TokenStream out;
  out.reserve(in.size());
  walk(in, 0, in.size(), ctx, out, true);
  return out;
}

// Copies in[begin, end) to `out`, expanding our macros on the way. `at_start` is true where an
// item or statement may begin; `body` is the index of the one group walked in `body_mode`, other
// groups taking the mode group_mode gives them.
void Expander::walk(const TokenStream& in, size_t begin, size_t end, Ctx ctx, TokenStream& out, bool start,
                    size_t body, Mode body_mode) {
  bool at_start = start;
  // The file's own top level, when its output goes out in pieces.
  const bool top = sink_ && &in == sink_input_ && start && begin == 0;
  size_t i = begin;
  while (i < end) {
    // Leaves `out` half written. This happens only inside an expansion, whose output is then
    // thrown away by finish_output or try_invocation.
    if (abandon_) return;
    if (top && out.size() >= piece_trees_) flush_pieces(out);
    const TokenTree& t = in[i];
    if (is_inner_attr(in, i, end)) {
      for (int k = 0; k < 3; ++k) out.push(in[i++]);
      at_start = true;
      continue;
    }
    // An unchanged index means that at_attrs consumed nothing, and the token must be handled
    // below; going round again would loop forever.
    if (at_start || is_outer_attr(in, i, end)) {
      size_t next = at_attrs(in, i, end, ctx, at_start, out);
      if (next != i) {
        i = next;
        at_start = true;
        continue;
      }
    }
    if (t.is_ident("macro_rules") && i + 3 < end && in[i + 1].is_punct('!') && in[i + 2].is_ident() &&
        in[i + 3].is_group()) {
      // A macro definition's body is a template, not code.
      for (int k = 0; k < 4; ++k) out.push(in[i++]);
      at_start = true;
      continue;
    }
    // A path may open with `::`, hence the `:`.
    if (t.is_ident() || t.is_punct(':')) {
      if (try_invocation(in, begin, i, end, ctx, at_start, out)) {
        // Judged by the last tree put out, since the invocation may have been replaced by
        // anything: after a `;` or a brace group the next token can begin an item or statement.
        at_start = out.empty() || out.trees().back().is_punct(';') || out.trees().back().is_group(Delimiter::Brace);
        continue;
      }
    }
    if (t.is_group()) {
      out.push(walk_group(t, ctx, i == body ? body_mode : group_mode(t)));
      at_start = t.is_group(Delimiter::Brace);
    } else {
      out.push(t);
      at_start = t.is_punct(';');
    }
    ++i;
  }
}

// Handles the run of attributes at `i` and, where there is one, the item or statement behind it.
// Returns the index after what was consumed, or `i` itself if that is nothing. The cases are tried
// in a fixed order: cfg_attrs that hide our macros, then an attribute macro, then derives, then
// plain items. Attributes are two trees each, `#` and its bracket, so the loops step by 2.
size_t Expander::at_attrs(const TokenStream& in, size_t i, size_t end, Ctx ctx, bool at_start, TokenStream& out) {
  size_t j = i;
  while (is_outer_attr(in, j, end)) j += 2;
  std::optional<ItemInfo> item = item_at(in, j, end);
  // A statement, where attribute macros may stand too.
  auto statement_end = [&]() -> std::optional<size_t> {
    // Looked for only on demand, and only where a statement can begin.
    if (item || !at_start || ctx.mode != Mode::Block) return std::nullopt;
    return statement_end_at(in, j, end);
  };

  size_t attr_macro = SIZE_MAX;
  bool has_derive = false;
  bool cfg_ours = false;
  for (size_t a = i; a < j; a += 2) {
    const TokenTree& g = in[a + 1];
    AttrPath p = attr_path(g);
    // The first attribute macro wins. Later ones stay on the item as part of the macro's input and
    // are expanded if its output still carries them.
    if (attr_macro == SIZE_MAX && macros_.maybe_ours(p.name) && macros_.attribute(p.name)) attr_macro = a;
    if (has_registered_derive(g)) has_derive = true;
    if (p.single && p.name == "cfg_attr" && names_macro_attr_or_cfg(g)) cfg_ours = true;
  }

  if (cfg_ours) {
    // Evaluated here, so that the attributes it stands for are met as if
    // written: the whole run walks again from the expanded list.
    size_t stop = j;
    if (item) {
      stop = item->end;
    } else if (auto e = statement_end()) {
      stop = *e;
    }
    // Expansion covers nested cfg_attrs and drops malformed ones, so `again` holds none that would
    // lead back to this branch and the second walk comes to an end.
    TokenStream again;
    expand_cfg_attrs(
        in, i, j, [this](const TokenTree& g) { return names_macro_attr_or_cfg(g); }, again);
    copy(in, j, stop, again);
    ++edits_;
    walk(again, 0, again.size(), ctx, out, at_start);
    return stop;
  }

  if (attr_macro != SIZE_MAX) {
    // A `macro_rules!` item is no target for our attribute macros and ends in the error below.
    if (item && item->kind != ItemKind::MacroRules) {
      if (!item_enabled(in, i, j)) {
        copy(in, i, item->end, out);  // left for the compiler to remove
        return item->end;
      }
      expand_attribute(in, i, j, attr_macro, item->start, item->end, &*item, ctx, out);
      return item->end;
    }
    if (auto e = statement_end()) {
      if (!item_enabled(in, i, j)) {
        copy(in, i, *e, out);
        return *e;
      }
      expand_attribute(in, i, j, attr_macro, j, *e, nullptr, ctx, out);
      return *e;
    }
    // Only the misplaced attribute is dropped. Returning `j` lets the caller walk on through
    // whatever follows it.
    const TokenTree& g = in[attr_macro + 1];
    report_error(join_or_first(in[attr_macro].span(), g.close_span()),
                 "attribute macro `" + std::string(attr_path(g).name) + "` can only be applied to items");
    for (size_t a = i; a < j; a += 2) {
      if (a == attr_macro) continue;
      out.push(in[a]);
      out.push(in[a + 1]);
    }
    ++edits_;
    return j;
  }

  if (has_derive) {
    if (item && is_derive_target(item->kind)) {
      if (!item_enabled(in, i, j)) {
        copy(in, i, item->end, out);
        return item->end;
      }
      expand_derives(in, i, j, *item, ctx, out);
      return item->end;
    }
    // One error is enough even if several derives stand here; the attributes are then copied out
    // like any others.
    for (size_t a = i; a < j; a += 2) {
      if (is_derive_attr(in[a + 1])) {
        report_error(join_or_first(in[a].span(), in[a + 1].close_span()),
                     "`derive` may only be applied to `struct`s, `enum`s and `union`s");
        break;
      }
    }
  }

  // Attributes before something that is no item, such as a field or an expression. Without
  // attributes `j` equals `i`, which tells walk that nothing was consumed.
  if (!item) {
    copy(in, i, j, out);
    return j;
  }
  // An import from a plug-in crate disappears together with its attributes.
  if ((item->kind == ItemKind::Use || item->kind == ItemKind::ExternCrate) && is_plugin_import(in, *item)) {
    ++edits_;
    return item->end;
  }
  copy(in, i, j, out);
  if (item->kind == ItemKind::MacroRules) {
    copy(in, j, item->end, out);
    return item->end;
  }
  if (item->kind == ItemKind::Macro) return j;  // the invocation is handled as such
  bool item_body = item->kind == ItemKind::Mod || item->kind == ItemKind::Impl || item->kind == ItemKind::Trait ||
                   item->kind == ItemKind::ForeignMod;
  // Started with `start` false: otherwise the walk would recognise the same item at its first
  // token and come straight back here without end.
  walk(in, j, item->end, ctx, out, false, item->body, item_body ? Mode::Items : Mode::Block);
  return item->end;
}

// Expects a `use` or `extern crate` item. In `pub(crate) extern crate x;` the visibility takes two
// trees and the keywords two more, so the crate is looked for at offset 4.
bool Expander::is_plugin_import(const TokenStream& in, const ItemInfo& item) const {
  size_t p = item.start;
  if (p < item.end && in[p].is_keyword("pub")) {
    ++p;
    if (p < item.end && in[p].is_group(Delimiter::Parenthesis)) ++p;
  }
  p += in[p].is_keyword("extern") ? 2 : 1;  // past `use`, or `extern crate`
  return macros_.plugin_crate_at(in, p, item.end).has_value();
}

// Only the body of a struct, enum or union is configured. configure_body returns false when it has
// nothing to change, and the body then goes in as written; so does everything when `item` is null,
// as for a statement.
void Expander::push_configured(const TokenStream& in, size_t start, size_t end, const ItemInfo* item,
                               TokenStream& out) {
  for (size_t k = start; k < end; ++k) {
    TokenTree configured;
    if (item && k == item->body && is_derive_target(item->kind) &&
        configure_body(in[k], item->kind == ItemKind::Enum, configured)) {
      out.push(std::move(configured));
    } else {
      out.push(in[k]);
    }
  }
}

// Returns false, with `i` untouched, only if no path starts here. Otherwise `i` moves past the
// path or the whole invocation, whether or not it was one of ours.
bool Expander::try_invocation(const TokenStream& in, size_t begin, size_t& i, size_t end, Ctx ctx, bool at_start,
                              TokenStream& out) {
  auto path = path_at(in, i, end);
  if (!path) return false;
  size_t bang = path->end;
  if (!(bang + 1 < end && in[bang].is_punct('!') && in[bang + 1].is_group())) {
    // Not an invocation; the path's tokens hold no group to walk.
    copy(in, i, path->end, out);
    i = path->end;
    return true;
  }
  const TokenTree& group = in[bang + 1];
  // Only the last segment decides, so `a::b::m!` is looked up as `m`.
  const MacroInfo* macro = macros_.function(in[path->last].ident_text());
  if (!macro) {
    // Another macro's arguments may hold our invocations.
    copy(in, i, bang + 1, out);
    out.push(walk_group(group, ctx, group_mode(group)));
    i = bang + 2;
    return true;
  }
  Span site = join_or_first(in[i].span(), group.close_span());
  size_t after = bang + 2;
  // Decides both how the output is walked and whether it may need parentheses: a statement's
  // expansion keeps the surrounding mode, any other is an expression.
  const bool statement = at_start && ctx.mode != Mode::Expr;
  // In item position `m!(...);` the `;` is part of the invocation.
  if (statement && ctx.mode == Mode::Items && !group.is_group(Delimiter::Brace) && after < end &&
      in[after].is_punct(';')) {
    ++after;
  }
  ++edits_;
  TokenStream args = group.stream();
  std::optional<TokenStream> result = call(*macro, site, {&args, 1}, ctx);
  if (result) {
    Ctx inner{statement ? ctx.mode : Mode::Expr, ctx.depth + 1, ctx.expansions + 1};
    TokenStream expanded = walk_output(std::move(*result), inner);
    if (!abandon_) {
      // Searched only in the outermost expansion, whose tokens already contain those of the nested
      // ones.
      if (ctx.expansions == 0) find_compile_errors(expanded, 0);
      // If `2 * m!()` expands to `1 + 2`, the result is `2 * (1 + 2)`; without the group the
      // multiplication would bind first.
      if (!statement && needs_parens(in, begin, i, bang + 2, end, expanded)) {
        out.push(TokenTree::group(Delimiter::Parenthesis, std::move(expanded), site));
      } else {
        out.extend(std::move(expanded));
      }
    }
  }
  // Back at the outermost call, the flag is cleared so that the rest of the file is still
  // expanded.
  if (ctx.expansions == 0) abandon_ = false;
  // Moved on after a failed call too, so the invocation is left out and not met again.
  i = after;
  return true;
}

void Expander::finish_output(TokenStream expanded, Ctx ctx, TokenStream& out) {
  if (abandon_) return;
  // Only the compile errors our macros made are ours to report; those in
  // the user's own text are the compiler's.
  if (ctx.expansions == 0) find_compile_errors(expanded, 0);
  out.extend(std::move(expanded));
}

// Replaces the item or statement in[start, end) and its attributes by the macro's output. If the
// call fails, nothing is put in its place.
void Expander::expand_attribute(const TokenStream& in, size_t attrs_begin, size_t attrs_end, size_t attr_index,
                                size_t start, size_t end, const ItemInfo* item, Ctx ctx, TokenStream& out) {
  const TokenTree& g = in[attr_index + 1];
  const TokenStream& s = g.stream();
  AttrPath path = attr_path(g);
  TokenStream args;
  // A single group after the path gives its contents: `#[m(a, b)]` passes `a, b`. Anything else is
  // passed as it stands, and a bare `#[m]` passes an empty stream.
  if (path.end + 1 == s.size() && s[path.end].is_group()) {
    args = s[path.end].stream();
  } else {
    copy(s, path.end, s.size(), args);
  }
  // The item as the macro sees it: its other attributes (cfg_attrs
  // expanded), its fields and variants configured.
  TokenStream item_tokens;
  item_tokens.reserve(attrs_end - attrs_begin + end - start);
  for (size_t a = attrs_begin; a < attrs_end; a += 2) {
    if (a == attr_index) continue;
    expand_cfg_attrs(
        in, a, a + 2, [](const TokenTree&) { return true; }, item_tokens);
  }
  push_configured(in, start, end, item, item_tokens);

  ++edits_;
  Span site = join_or_first(in[attr_index].span(), g.close_span());
  // at_attrs chose this attribute because the lookup succeeded, so the pointer is not null here.
  const MacroInfo& macro = *macros_.attribute(path.name);
  TokenStream inputs[] = {std::move(args), std::move(item_tokens)};
  std::optional<TokenStream> result = call(macro, site, inputs, ctx);
  if (result) finish_output(walk_output(std::move(*result), Ctx{ctx.mode, ctx.depth + 1, ctx.expansions + 1}), ctx, out);
  if (ctx.expansions == 0) abandon_ = false;
}

// Builds two versions of the item: `input`, configured and without derives, for the macros, and a
// second one for the output, which keeps its cfgs and foreign derives but loses the helper
// attributes. All macros run before the item is put out, and their outputs follow it.
void Expander::expand_derives(const TokenStream& in, size_t attrs_begin, size_t attrs_end, const ItemInfo& item,
                              Ctx ctx, TokenStream& out) {
  struct Call {
    const MacroInfo* macro;
    Span site;
    size_t attr;  // which derive attribute of the item names it
  };
  std::vector<Call> calls;
  TokenStream input;            // the item with every derive attribute removed, configured
  std::vector<TokenTree> kept;  // attributes of the item left in the output, in pairs
  Helpers helpers;
  auto all = [](const TokenTree&) { return true; };
  size_t derive_attrs = 0;

  for (size_t a = attrs_begin; a < attrs_end; a += 2) {
    const TokenTree& g = in[a + 1];
    if (!is_derive_attr(g)) {
      // The macros get the cfg_attrs expanded, while the output keeps the attribute as written.
      expand_cfg_attrs(in, a, a + 2, all, input);
      kept.push_back(in[a]);
      kept.push_back(g);
      continue;
    }
    const TokenTree& list_group = g.stream()[1];
    const TokenStream& list = list_group.stream();
    TokenStream remaining;
    const size_t attr = derive_attrs++;
    for_each_element(list, 0, list.size(), [&](size_t k, size_t e) {
      const MacroInfo* macro = registered_derive(list, k, e, macros_);
      if (macro) {
        calls.push_back({macro, join_or_first(list[k].span(), list[e - 1].span()), attr});
        // Two derives may share a helper name; it is listed once.
        for (const std::string& h : macro->helpers) {
          if (std::find(helpers.begin(), helpers.end(), h) == helpers.end()) helpers.push_back(h);
        }
      } else if (e > k) {
        // The elements come without their commas, so one is put back between those that remain:
        // `Debug, Ours, Clone` becomes `Debug, Clone`.
        if (!remaining.empty()) remaining.push(TokenTree::punct(',', Spacing::Alone, list[k].span()));
        copy(list, k, e, remaining);
      }
    });
    // A list that named only our macros leaves no derive attribute behind.
    if (!remaining.empty()) {
      TokenStream attr;
      attr.push(g.stream()[0]);
      attr.push(rebuild(list_group, std::move(remaining)));
      kept.push_back(in[a]);
      kept.push_back(rebuild(g, std::move(attr)));
    }
  }
  push_configured(in, item.start, item.end, &item, input);
  ++edits_;

  // Every derive of the list reads the same item: encoded once for all.
  plugin::EncodedStream encoded;
  if (!calls.empty()) {
    const auto t0 = times_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    encoded = plugin::encode(input);
    if (times_) {
      auto ns = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
      // Timed here because the calls receive the item already encoded; the time is added to the
      // total as well.
      times_->host_encode += ns;
      times_->total += ns;
    }
  }
  std::vector<std::pair<size_t, TokenStream>> outputs;  // (attribute, output)
  for (const Call& c : calls) {
    std::optional<TokenStream> r = call(*c.macro, c.site, {&encoded, 1}, ctx);
    // A failed derive loses only its own output; the item and the other derives' outputs still
    // appear.
    if (r) outputs.emplace_back(c.attr, std::move(*r));
    if (abandon_) break;
  }
  // As the compiler places them: each derive attribute's outputs go right
  // after the item, so a later attribute's come first; within one
  // attribute, in the order written.
  std::stable_sort(outputs.begin(), outputs.end(), [](const auto& x, const auto& y) { return x.first > y.first; });

  // The item itself, without the helper attributes of the derives it had:
  // on the item, its generic parameters, its fields and variants.
  if (!helpers.empty()) {
    out.extend(strip_helpers(TokenStream(std::move(kept)), false, helpers));
  } else {
    for (TokenTree& t : kept) out.push(std::move(t));
  }
  TokenStream item_tokens;
  item_tokens.reserve(item.end - item.start);
  size_t body = SIZE_MAX;
  // Attributes are sought only ahead of the body, which strip_helpers deals with below; an item
  // without a body is searched to its end.
  const size_t header_end = item.body < item.end ? item.body : item.end;
  for (size_t k = item.start; k < item.end; ++k) {
    if (k < header_end && !helpers.empty() && is_outer_attr(in, k, header_end) && is_helper_attr(in[k + 1], helpers)) {
      // Skips the `#`; the loop's own step skips the bracket.
      ++k;  // on a generic parameter
      continue;
    }
    // Dropped attributes shift the body, and walk needs its index in the new stream. Without a
    // body the index stays SIZE_MAX, which matches no token.
    if (k == item.body) body = item_tokens.size();
    if (k == item.body && !helpers.empty()) {
      item_tokens.push(rebuild(in[k], strip_helpers(in[k].stream(), item.kind == ItemKind::Enum, helpers)));
    } else {
      item_tokens.push(in[k]);
    }
  }
  walk(item_tokens, 0, item_tokens.size(), ctx, out, false, body, Mode::Block);

  // Nested one level deeper than the item, so derives that produce further derives run into the
  // recursion limit instead of going on forever.
  Ctx inner{ctx.mode, ctx.depth + 1, ctx.expansions + 1};
  for (auto& o : outputs) {
    if (abandon_) break;
    finish_output(walk_output(std::move(o.second), inner), ctx, out);
  }
  if (ctx.expansions == 0) abandon_ = false;
}

}  // namespace tessoc::host

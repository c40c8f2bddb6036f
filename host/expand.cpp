/*
 * Expands the plug-ins' macros in a token stream and leaves the other tokens as they are. The two
 * expand_file overloads start walk, which copies trees to the output and hands attributes and
 * items to at_attrs and `name!(...)` to try_invocation. Both reach the plug-in through call, and
 * its output goes through walk_output to be walked again, one expansion deeper. Ctx carries mode,
 * depth and expansion count down the recursion, while edits_, abandon_ and the collected compile
 * errors are shared by the whole run. add_plugin must fill the lookup tables before a walk can
 * find a macro.
 */
#include "host/expand.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "tokens/error.h"
#include "tokens/literal.h"

namespace tessoc::host {

using plugin::Diagnostic;
using plugin::Level;
using plugin::MacroInfo;
using plugin::MacroKind;

namespace {

// How many group levels may_expand searches before assuming the worst.
constexpr int kCheckLevels = 32;

// Whether an identifier `name` appears at any depth; a quick scan, so that
// the pieces without one (nearly all) skip the full search.
bool mentions(const TokenStream& s, std::string_view name) {
  // An explicit stack replaces recursion, so deeply nested groups cannot exhaust the call stack.
  // Groups are visited last-found first, which does not matter for a yes-or-no answer.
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

// Two trees, `#` and a bracket group, both before `end`; callers therefore step over an attribute
// by adding 2.
bool is_outer_attr(const TokenStream& in, size_t i, size_t end) {
  return i + 1 < end && in[i].is_punct('#') && in[i + 1].is_group(Delimiter::Bracket);
}

bool is_inner_attr(const TokenStream& in, size_t i, size_t end) {
  return i + 2 < end && in[i].is_punct('#') && in[i + 1].is_punct('!') && in[i + 2].is_group(Delimiter::Bracket);
}

// The first colon must be Joint, so `a: :b` is not taken for a path. A separator takes two trees,
// hence the `+ 2` after a match.
bool is_path_sep(const TokenStream& in, size_t i, size_t end) {
  return i + 1 < end && in[i].is_punct(':') && in[i].spacing() == Spacing::Joint && in[i + 1].is_punct(':');
}

// A path at `i` (`a::b`, `::a`); returns the index after it and the index of
// its last segment, or nothing.
struct PathAt {
  // One past the last segment, so for a macro call this is where the `!` stands.
  size_t end;
  size_t last;
};
// For `a::b` the trees are `a`, `:`, `:`, `b`: last starts at 0, the separator at 1 is followed by
// an identifier at 3, and the result is end 4, last 3. A separator not followed by an identifier
// is left out, so `a::{b}` ends at 1.
std::optional<PathAt> path_at(const TokenStream& in, size_t i, size_t end) {
  size_t p = i;
  if (is_path_sep(in, p, end)) p += 2;
  if (p >= end || !in[p].is_ident()) return std::nullopt;
  size_t last = p++;
  while (is_path_sep(in, p, end) && p + 2 < end && in[p + 2].is_ident()) {
    last = p + 2;
    p += 3;
  }
  return PathAt{p, last};
}

// The attribute's path inside its brackets: its last segment's name and
// where the path ends. Empty name when the attribute has no path.
struct AttrPath {
  std::string_view name;
  size_t end = 0;
  // Also false for `::a`, where the leading separator moves the end to 3.
  bool single = false;  // one plain segment
};
// `#[a::b(x)]` gives name `b` and end 4, so the arguments are whatever starts at index 4 of the
// bracket's stream.
AttrPath attr_path(const TokenTree& bracket) {
  const TokenStream& s = bracket.stream();
  auto p = path_at(s, 0, s.size());
  if (!p) return {};
  return {s[p->last].ident_text(), p->end, p->end == 1};
}

// Demands exactly `derive` and one parenthesised list, so callers may index the stream at 0 and 1
// without further checks.
bool is_derive_attr(const TokenTree& bracket) {
  AttrPath p = attr_path(bracket);
  const TokenStream& s = bracket.stream();
  return p.single && p.name == "derive" && s.size() == 2 && s[1].is_group(Delimiter::Parenthesis);
}

// The bounds test comes first, which lets item_at probe `p + 1` or `q` without checking them
// itself.
bool kw(const TokenStream& in, size_t i, size_t end, std::string_view k) { return i < end && in[i].is_keyword(k); }

// Positions in different files have no common range, so the first span stands alone then.
Span join_or_first(Span a, Span b) { return a.file == b.file ? a.join(b) : a; }

}  // namespace

namespace {

// The first `;` or brace group at the top level from `p`: the item ends
// there (or at the end of the tokens).
void scan_to_end(const TokenStream& in, size_t p, size_t end, size_t& item_end, size_t& body) {
  // Only top-level trees are looked at: a `;` inside `[u8; 4]` is hidden in its group and does not
  // end the item. `body` is written only when a brace group ends the item; with `;` or at the end
  // of the tokens the caller's value stays.
  for (; p < end; ++p) {
    if (in[p].is_punct(';')) {
      item_end = p + 1;
      return;
    }
    if (in[p].is_group(Delimiter::Brace)) {
      body = p;
      item_end = p + 1;
      return;
    }
  }
  item_end = end;
}

// Brace groups do not stop this scan, because `const A: T = T { x: 1 };` runs on to its semicolon.
void scan_to_semi(const TokenStream& in, size_t p, size_t end, size_t& item_end) {
  for (; p < end; ++p) {
    if (in[p].is_punct(';')) {
      item_end = p + 1;
      return;
    }
  }
  item_end = end;
}

// Past `<...>` at `p`, counting angle brackets (`->` inside does not close).
size_t skip_generics(const TokenStream& in, size_t p, size_t end) {
  // In `<F: Fn() -> U>` the depth rises to 1, the `>` of `->` is passed over because a joint `-`
  // precedes it, and the last `>` brings it back to 0. `>>` arrives as two puncts and closes two
  // levels. Without an opening `<` the position comes back unchanged; an unclosed list gives
  // `end`.
  if (p >= end || !in[p].is_punct('<')) return p;
  int depth = 0;
  for (; p < end; ++p) {
    if (in[p].is_punct('<')) {
      ++depth;
    } else if (in[p].is_punct('>') && !(p > 0 && in[p - 1].is_punct('-') && in[p - 1].spacing() == Spacing::Joint)) {
      if (--depth == 0) return p + 1;
    }
  }
  return p;
}

// Tells a modifier from an ordinary name: `default` and `safe` are also valid identifiers, so
// item_at accepts them only when one of these words comes next.
bool item_keyword_follows(const TokenStream& in, size_t p, size_t end) {
  for (std::string_view k : {"fn", "const", "type", "unsafe", "async", "impl", "extern", "static"}) {
    if (kw(in, p, end, k)) return true;
  }
  return false;
}

}  // namespace

// Parses in three steps: visibility, modifiers, then the keyword that decides the kind. `j` must
// lie past the outer attributes. The result holds the start, the deciding keyword, the end and,
// where there is one, the body group's index; nothing is returned for tokens that do not begin a
// recognised item, such as an expression or a field.
std::optional<ItemInfo> item_at(const TokenStream& in, size_t j, size_t end) {
  using Info = ItemInfo;
  size_t p = j;
  if (kw(in, p, end, "pub")) {
    ++p;
    // The restricted form, as in `pub(crate)`, adds one parenthesis group.
    if (p < end && in[p].is_group(Delimiter::Parenthesis)) ++p;
  }
  // A modifier is consumed only if the next tree confirms it. `const unsafe extern "C" fn f` steps
  // over `const`, then `unsafe`, then `extern` with its literal, and leaves the loop at `fn`.
  // `const N` and `unsafe { }` stop at once: the first is an item of its own, the second matches
  // no item below.
  for (;;) {
    if ((kw(in, p, end, "default") || kw(in, p, end, "safe")) && item_keyword_follows(in, p + 1, end)) {
      ++p;
    } else if (kw(in, p, end, "unsafe") && item_keyword_follows(in, p + 1, end)) {
      ++p;
    } else if (kw(in, p, end, "unsafe") && (kw(in, p + 1, end, "trait") || kw(in, p + 1, end, "auto"))) {
      ++p;
    } else if (kw(in, p, end, "async") && (kw(in, p + 1, end, "fn") || kw(in, p + 1, end, "unsafe"))) {
      ++p;
    } else if (kw(in, p, end, "const") && (kw(in, p + 1, end, "fn") || kw(in, p + 1, end, "unsafe") ||
                                           kw(in, p + 1, end, "async") || kw(in, p + 1, end, "extern"))) {
      ++p;
    } else if (kw(in, p, end, "auto") && kw(in, p + 1, end, "trait")) {
      ++p;
    } else if (kw(in, p, end, "extern")) {
      size_t q = p + 1;
      if (q < end && in[q].is_literal()) ++q;
      if (kw(in, q, end, "crate")) {
        // The keyword index is set to `crate`, not `extern`, because is_plugin_import reads the
        // crate's name right after the keyword.
        Info info{ItemKind::ExternCrate, j, q, end};
        scan_to_semi(in, q, end, info.end);
        return info;
      }
      if (q < end && in[q].is_group(Delimiter::Brace)) return Info{ItemKind::ExternBlock, j, p, q + 1, q};
      if (!kw(in, q, end, "fn") && !kw(in, q, end, "unsafe") && !kw(in, q, end, "safe")) return std::nullopt;
      // Continues behind the ABI string, so that a following `unsafe` or `safe` is still handled
      // as a modifier.
      p = q;
    } else {
      break;
    }
  }
  if (p >= end) return std::nullopt;
  const TokenTree& k = in[p];
  // Starts from `end` as the item's end, which scan_to_end then narrows to just after the `;` or
  // the brace group.
  auto braced = [&](ItemKind kind) {
    Info info{kind, j, p, end};
    scan_to_end(in, p + 1, end, info.end, info.body);
    return info;
  };
  auto to_semi = [&](ItemKind kind) {
    Info info{kind, j, p, end};
    scan_to_semi(in, p + 1, end, info.end);
    return info;
  };
  // Requiring a name keeps the function pointer type `fn(u8)` from being read as a function item.
  bool named = p + 1 < end && in[p + 1].is_ident();
  if ((k.is_keyword("struct") && named) || (k.is_keyword("union") && named && !in[p + 1].is_keyword("for"))) {
    ItemKind kind = k.is_keyword("struct") ? ItemKind::Struct : ItemKind::Union;
    size_t q = skip_generics(in, p + 2, end);
    // A tuple struct has its fields in parentheses and ends at a later `;`, as in `struct P<T>(T)
    // where T: Copy;`. Recording the parentheses as the body lets expand_derives strip helper
    // attributes from these fields; the brace search below would not see them.
    if (q < end && in[q].is_group(Delimiter::Parenthesis)) {
      Info info{kind, j, p, end, q};
      scan_to_semi(in, q + 1, end, info.end);
      return info;
    }
    return braced(kind);
  }
  if (k.is_keyword("enum") && named) return braced(ItemKind::Enum);
  if (k.is_keyword("fn") && named) return braced(ItemKind::Fn);
  if (k.is_keyword("trait") && named) return braced(ItemKind::Trait);
  if (k.is_keyword("impl")) return braced(ItemKind::Impl);
  if (k.is_keyword("mod") && named) return braced(ItemKind::Mod);
  if (k.is_keyword("const") && named) return to_semi(ItemKind::Const);
  if (k.is_keyword("static") && p + 1 < end && in[p + 1].is_ident()) return to_semi(ItemKind::Static);
  if (k.is_keyword("type") && named) return to_semi(ItemKind::Type);
  if (k.is_keyword("use")) return to_semi(ItemKind::Use);
  // `p == j` rules out visibility and modifiers before the name. A definition in parentheses or
  // brackets takes its trailing `;` along, one in braces ends by itself.
  if (p == j && k.is_ident("macro_rules") && p + 3 < end && in[p + 1].is_punct('!') && in[p + 2].is_ident() &&
      in[p + 3].is_group()) {
    size_t e = p + 4;
    if (!in[p + 3].is_group(Delimiter::Brace) && e < end && in[e].is_punct(';')) ++e;
    return Info{ItemKind::MacroRules, j, p, e};
  }
  // The end lies after the argument group and excludes a trailing `;`. at_attrs does not use this
  // end: it leaves the call to try_invocation.
  if (p == j) {
    auto path = path_at(in, p, end);
    if (path && path->end + 1 < end && in[path->end].is_punct('!') && in[path->end + 1].is_group()) {
      return Info{ItemKind::MacroCall, j, p, path->end + 2};
    }
  }
  return std::nullopt;
}

namespace {

// The helper attributes of an item's derives: a few names, owned by the
// plug-ins.
using Helpers = std::vector<std::string_view>;

// Only one-segment names count, so `#[a::h]` is never taken for the helper `h`.
bool is_helper_attr(const TokenTree& bracket, const Helpers& helpers) {
  AttrPath p = attr_path(bracket);
  return p.single && std::find(helpers.begin(), helpers.end(), p.name) != helpers.end();
}

// Keeps the delimiter and both delimiter spans, so positions still refer to the source after the
// contents have changed.
TokenTree rebuild(const TokenTree& group, TokenStream stream) {
  return TokenTree::group(group.delimiter(), std::move(stream), group.open_span(), group.close_span());
}

// Drops helper attributes at the start of every comma-separated element of
// a body: fields, or variants and the fields of each variant.
TokenStream strip_elements(const TokenStream& s, const Helpers& helpers, bool variants) {
  // With helper `h`, the enum body `#[h] A { #[h] x: u8 }, B` becomes `A { x: u8 }, B`: the outer
  // pass strips the variant and one nested pass strips its fields. A comma inside `Map<K, V>` also
  // starts a new element here, which changes nothing, because only attributes at an element's
  // start are dropped.
  TokenStream out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    while (is_outer_attr(s, i, n)) {
      if (!is_helper_attr(s[i + 1], helpers)) {
        out.push(s[i]);
        out.push(s[i + 1]);
      }
      i += 2;
    }
    // The nested call passes false for `variants`, so it treats the group as a plain field list
    // and goes no deeper.
    if (variants && i + 1 < n && s[i].is_ident() &&
        (s[i + 1].is_group(Delimiter::Parenthesis) || s[i + 1].is_group(Delimiter::Brace))) {
      out.push(s[i]);
      out.push(rebuild(s[i + 1], strip_elements(s[i + 1].stream(), helpers, false)));
      i += 2;
    }
    while (i < n && !s[i].is_punct(',')) out.push(s[i++]);
    // The separator is copied too, so the output keeps the commas of the input, including a
    // trailing one.
    if (i < n) out.push(s[i++]);
  }
  return out;
}

// Where a function-like macro's expansion can stand without parentheses:
// after nothing, `,`, `;`, `=`, `=>`, an opening delimiter or a keyword that
// takes a whole expression, and before nothing, `,` or `;`.
bool needs_parens(const TokenStream& in, size_t begin, size_t first, size_t after, size_t end,
                  const TokenStream& expansion) {
  // A single tree cannot be torn apart by the operators around it. Longer output can: with `1 + 2`
  // as the expansion, `2 * m!()` must become `2 * (1 + 2)`, since `*` is not among the accepted
  // predecessors.
  if (expansion.size() <= 1) return false;
  bool prev_ok = first == begin;
  if (!prev_ok) {
    const TokenTree& p = in[first - 1];
    // Separates a lone `=` from the last character of `==` or `+=`, and recognises `=>` by its
    // joint `=`. The test against `begin` keeps `first - 2` inside the walked range.
    bool joint_before = first - 1 > begin && in[first - 2].is_punct() && in[first - 2].spacing() == Spacing::Joint;
    prev_ok = p.is_punct(',') || p.is_punct(';') || (p.is_punct('=') && !joint_before) ||
              (p.is_punct('>') && joint_before && in[first - 2].is_punct('=')) || p.is_keyword("return") ||
              p.is_keyword("break") || p.is_keyword("in") || p.is_group(Delimiter::Brace);
  }
  bool next_ok = after == end || in[after].is_punct(',') || in[after].is_punct(';');
  return !(prev_ok && next_ok);
}

}  // namespace

// The services of one invocation: spans made at the call site or unknown to
// the host resolve to the invocation's span.
class Expander::Services final : public plugin::CallServices {
 public:
  Services(Expander& ex, Span site) : ex_(ex), site_(site) {}

  // has_file must be tested before file() is asked for the text. A range may end exactly at the
  // text's size but not beyond it, and a reversed range is replaced as well.
  Span map(Span s) const override {
    if (s.is_call_site()) return site_;
    const SourceMap& sm = ex_.sources();
    if (!sm.has_file(s.file) || s.lo > s.hi || s.hi > sm.file(s.file).text.size()) return site_;
    return s;
  }
  // Both ends are mapped before the comparison, so a call-site span can still be joined with one
  // from the invocation's file.
  std::optional<Span> join(Span a, Span b) override {
    a = map(a);
    b = map(b);
    if (a.file != b.file) return std::nullopt;
    return a.join(b);
  }
  // The check is repeated after mapping because the invocation's own span may also name a file the
  // source map does not have.
  std::optional<std::string> local_file(Span s) override {
    s = map(s);
    if (!ex_.sources().has_file(s.file)) return std::nullopt;
    return ex_.sources().file(s.file).path;
  }
  // Parts without a span stay without one; the others are mapped before the diagnostic is put
  // together again and passed on.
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
  // Held by reference: call_with creates this object on its stack for one call, and the expander
  // outlives it.
  Expander& ex_;
  Span site_;
};

// Sorts the macros into one lookup table per kind. The tables point at the plug-in's own MacroInfo
// entries, so the plug-in has to live as long as the expander; the last step hands it to plugins_
// for that. emplace keeps an existing entry, so on a duplicate name within a kind the plug-in
// added first wins.
void Expander::add_plugin(std::unique_ptr<plugin::Plugin> p) {
  // The plug-in owns its strings, so the views stay valid.
  plugin_crates_.insert(p->crate_name());
  auto add_name = [&](std::string_view name) {
    if (!name.empty()) name_keys_.set(name_key(name));
  };
  add_name(p->crate_name());
  for (const MacroInfo& m : p->macros()) {
    auto& table = m.kind == MacroKind::Derive ? derives_ : m.kind == MacroKind::Attribute ? attributes_ : functions_;
    table.emplace(m.name, &m);
    add_name(m.name);
  }
  plugins_.push_back(std::move(p));
}

// Every edit of the walk starts at a `name!` of a function-like macro, an
// attribute naming an attribute macro or a derive of ours, or a `use` or
// `extern crate` of a plug-in crate; a stream without one (derive outputs
// name our traits, not our macros) is left unchanged. Searching a bounded
// number of levels keeps the repeated checks of nested groups linear.
bool Expander::may_expand(const TokenStream& s, int levels, bool& compile_error) const {
  // True may be a false alarm and costs only a walk; false means the whole stream was searched.
  // `compile_error` is therefore complete only when the result is false, because a hit returns
  // early.
  const size_t n = s.size();
  // Derive outputs are mostly identifiers and puncts: each is looked at
  // once, an invocation from its `!`, the rare one-word tests by length.
  for (size_t i = 0; i < n; ++i) {
    const TokenTree& t = s[i];
    switch (t.kind()) {
      case TokenKind::Ident: {
        std::string_view text = t.ident_text();
        // Sorting by length first spares other identifiers the string comparisons: 13 is
        // `compile_error`, 3 is `use`, 5 is `crate`.
        switch (text.size()) {
          case 13:
            if (text == "compile_error") compile_error = true;
            break;
          case 3:
          case 5:
            if (!t.is_raw() && (text == "use" || text == "crate")) {
              // The name follows directly in `use name` (i + 1) and after two colons in `use
              // ::name` (i + 3). `crate::name` also matches and merely leads to a walk.
              size_t p = is_path_sep(s, i + 1, n) ? i + 3 : i + 1;
              if (p < n && s[p].is_ident() && maybe_ours(s[p].ident_text()) &&
                  plugin_crates_.count(s[p].ident_text())) {
                return true;
              }
            }
            break;
        }
        break;
      }
      case TokenKind::Punct:
        // Looking back from the `!` also finds `a::m!`, since the last segment of the path stands
        // right before it.
        if (t.punct_char() == '!' && i > 0 && s[i - 1].is_ident() && maybe_ours(s[i - 1].ident_text()) &&
            functions_.count(s[i - 1].ident_text())) {
          return true;
        }
        break;
      case TokenKind::Group:
        if (i > 0 && t.is_group(Delimiter::Bracket) && s[i - 1].is_punct('#') && names_macro_attr(t)) return true;
        // With no levels left, any further group counts as a hit, so the answer errs towards
        // walking.
        if (levels == 0 || may_expand(t.stream(), levels - 1, compile_error)) return true;
        break;
      case TokenKind::Literal:
        break;
    }
  }
  return false;
}

bool Expander::names_macro_attr(const TokenTree& bracket) const {
  // An attribute macro is matched by the last segment alone, so `#[a::b]` finds `b`. A derive
  // counts only if its list names a registered macro.
  AttrPath p = attr_path(bracket);
  if (maybe_ours(p.name) && attributes_.count(p.name)) return true;
  return p.single && p.name == "derive" && has_registered_derive(bracket);
}

// Output with nothing to expand is returned as it came. The shortcut is closed near the depth
// limit: a false answer proves at most kCheckLevels nested levels, so with this margin a skipped
// walk cannot hide a group that walk_group would have reported as too deep.
TokenStream Expander::walk_output(TokenStream output, Ctx ctx) {
  bool compile_error = false;
  if (ctx.depth + kCheckLevels < kMaxWalkDepth && !may_expand(output, kCheckLevels, compile_error)) {
    if (compile_error) compile_error_possible_ = true;
    return output;
  }
  compile_error_possible_ = true;  // the walk's output is not searched here
  return walk_all(output, ctx);
}

// Overrides win over the process environment. The first read of a name is recorded with its
// result, even when the variable is unset; later reads of that name add nothing.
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

// The set filters repeats, while the list keeps the order in which paths were first named.
void Expander::track_path(std::string_view path) {
  if (paths_seen_.insert(std::string(path)).second) tracked_paths_.emplace_back(path);
}

void Expander::report_error(Span span, std::string message, std::vector<std::string> helps) {
  Diagnostic d = Diagnostic::spanned(span, Level::Error, std::move(message));
  for (auto& h : helps) d.help(std::move(h));
  reporter_.report(d);
}

// Gatekeeper for plug-in calls. ctx.expansions counts how many expansions enclose this one, not
// how many ran in total. At the limit the error is reported once and abandon_ makes the walks in
// progress return and refuses further calls, until the outermost expansion (count 0) clears the
// flag.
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

// For inputs still held as token streams: one for a function-like macro, two for an attribute.
std::optional<TokenStream> Expander::call(const MacroInfo& macro, Span site, std::span<const TokenStream> inputs,
                                          Ctx ctx) {
  return call_with(macro, site, inputs, ctx);
}

// For expand_derives, whose calls all read the same encoded item.
std::optional<TokenStream> Expander::call(const MacroInfo& macro, Span site,
                                          std::span<const plugin::EncodedStream> inputs, Ctx ctx) {
  return call_with(macro, site, inputs, ctx);
}

// An empty result means the call was refused or the macro failed. Callers need not report it: a
// failure is reported here, a refusal in enter.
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

// Collects the whole output before looking for compile errors, so the search also sees what the
// macros produced.
TokenStream Expander::expand_file(const TokenStream& tokens) {
  TokenStream out = walk_all(tokens, Ctx{Mode::Items, 0, 0});
  find_compile_errors(out, 0);
  report_compile_errors();
  return out;
}

// Passes the output on in pieces while the walk still runs. walk recognises the top level by the
// address kept in sink_input_, so `tokens` must be the very object that is walked.
void Expander::expand_file(const TokenStream& tokens, const PieceSink& sink) {
  sink_ = &sink;
  sink_input_ = &tokens;
  // Starts at 1 because flush_pieces compares a tree with the one before it.
  piece_checked_ = 1;
  piece_end_ = 0;
  // Outputs that mention it turn this on as they arrive (walk_output).
  compile_error_possible_ = mentions(tokens, "compile_error");
  TokenStream rest = walk_all(tokens, Ctx{Mode::Items, 0, 0});
  // The two pointers refer to this call's arguments and must not outlast it; while sink_ is null,
  // walk does not flush.
  sink_ = nullptr;
  sink_input_ = nullptr;
  // What is left after the last cut was never large enough, or had no boundary, to go out during
  // the walk.
  if (!rest.empty()) {
    if (compile_error_possible_) find_compile_errors(rest, 0);
    sink(rest);
  }
  report_compile_errors();
}

void Expander::flush_pieces(TokenStream& out) {
  // The printer puts a newline after a top-level `;` (when it cannot join
  // what follows) or brace group (when what follows does not continue it).
  std::vector<TokenTree>& v = out.trees();
  // piece_checked_ persists between calls, so a boundary is tested once however often this runs.
  // piece_end_ remembers the latest possible cut: for `use a; fn f` the trees are `use`, `a`, `;`,
  // `fn`, `f`, and the cut falls at 3, before `fn`.
  for (; piece_checked_ < v.size(); ++piece_checked_) {
    const TokenTree& last = v[piece_checked_ - 1];
    const TokenTree& next = v[piece_checked_];
    bool ends = (last.is_punct(';') && last.spacing() == Spacing::Alone) || last.is_group(Delimiter::Brace);
    // `else` and `as` carry on the expression before them, so no cut may fall there.
    bool starts = next.is_punct('#') || (next.is_ident() && !next.is_keyword("else") && !next.is_keyword("as"));
    if (ends && starts) piece_end_ = piece_checked_;
  }
  // Waits until the trees before the cut reach piece_trees_, which avoids a stream of tiny pieces.
  if (piece_end_ == 0 || piece_end_ < piece_trees_) return;
  TokenStream piece(std::vector<TokenTree>(std::make_move_iterator(v.begin()),
                                           std::make_move_iterator(v.begin() + static_cast<ptrdiff_t>(piece_end_))));
  v.erase(v.begin(), v.begin() + static_cast<ptrdiff_t>(piece_end_));
  // The scan position moves with the erased trees: 10 checked and a cut at 7 leave 3 trees, all 3
  // checked.
  piece_checked_ -= piece_end_;
  piece_end_ = 0;
  if (piece_checked_ == 0) piece_checked_ = 1;
  // Must happen before the sink gets the piece, because the piece is not kept afterwards.
  if (compile_error_possible_) find_compile_errors(piece, 0);
  (*sink_)(piece);
}

TokenStream Expander::walk_all(const TokenStream& in, Ctx ctx) {
  TokenStream out;
  out.reserve(in.size());
  walk(in, 0, in.size(), ctx, out, true);
  return out;
}

// Returns the group itself unless something inside was expanded. The mode says how the contents
// are read, as items, statements or an expression.
TokenTree Expander::walk_group(const TokenTree& group, Ctx ctx, Mode mode) {
  // A group beyond the limit is returned unexpanded, and the error is reported for the first such
  // group only.
  if (ctx.depth + 1 > kMaxWalkDepth) {
    if (!too_deep_reported_) report_error(group.span(), "delimiters nested too deeply to expand");
    too_deep_reported_ = true;
    return group;
  }
  // Source groups only: whether they name compile_error was settled up front.
  bool compile_error = false;
  if (ctx.depth + kCheckLevels < kMaxWalkDepth && !may_expand(group.stream(), kCheckLevels, compile_error)) {
    return group;
  }
  // edits_ is how a change inside is noticed. Code that drops or replaces tokens must increment
  // it; otherwise the walked copy is thrown away here and the change is lost.
  uint64_t before = edits_;
  TokenStream inner = walk_all(group.stream(), Ctx{mode, ctx.depth + 1, ctx.expansions});
  if (edits_ == before) return group;  // nothing expanded inside: keep the shared original
  return rebuild(group, std::move(inner));
}

// Copies in[begin, end) to `out` and expands on the way. `start` says whether an item or statement
// may begin at `begin`; `body` is the index of the one group to be read in body_mode, the others
// get their mode from group_mode.
void Expander::walk(const TokenStream& in, size_t begin, size_t end, Ctx ctx, TokenStream& out, bool start,
                    size_t body, Mode body_mode) {
  bool at_start = start;
  // The file's own top level, when its output goes out in pieces.
  const bool top = sink_ && &in == sink_input_ && start && begin == 0;
  size_t i = begin;
  while (i < end) {
    // Leaves `out` incomplete. The expansion functions check abandon_ after walking an output and
    // discard it.
    if (abandon_) return;
    // Flushing only happens between top-level steps; at_attrs walks an item of the same stream
    // with `start` false, which keeps that inner walk from flushing.
    if (top && out.size() >= piece_trees_) flush_pieces(out);
    const TokenTree& t = in[i];
    if (is_inner_attr(in, i, end)) {
      for (int k = 0; k < 3; ++k) out.push(in[i++]);
      at_start = true;
      continue;
    }
    if (at_start || is_outer_attr(in, i, end)) {
      // `next == i` means at_attrs consumed nothing, so the tree is handled by the steps below.
      AttrsOutcome r = at_attrs(in, i, end, ctx, out);
      if (r.next != i) {
        i = r.next;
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
    // A colon is tried too, because a path may begin with `::`. For the colon in `x: u8`
    // try_invocation returns false and the tree is copied as usual.
    if (t.is_ident() || t.is_punct(':')) {
      if (try_invocation(in, begin, i, end, ctx, at_start, out)) {
        // Judged by what was actually written, since an expansion may have ended in any tree or
        // produced none.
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

// Decides in a fixed order: attribute macro, derives, plug-in import, then plain copying. The
// returned index is where walk goes on: the item's end if the item was dealt with here, otherwise
// the first tree after the attributes.
Expander::AttrsOutcome Expander::at_attrs(const TokenStream& in, size_t i, size_t end, Ctx ctx, TokenStream& out) {
  size_t j = i;
  while (is_outer_attr(in, j, end)) j += 2;
  std::optional<ItemInfo> item = item_at(in, j, end);

  size_t attr_macro = SIZE_MAX;
  bool has_derive = false;
  for (size_t a = i; a < j; a += 2) {
    const TokenTree& g = in[a + 1];
    // Only the first attribute macro is taken. Others stay on the item, are passed to the plug-in
    // with it, and are found again when its output is walked.
    if (attr_macro == SIZE_MAX) {
      AttrPath p = attr_path(g);
      if (maybe_ours(p.name) && attributes_.count(p.name)) attr_macro = a;
    }
    if (has_registered_derive(g)) has_derive = true;
  }

  if (attr_macro != SIZE_MAX) {
    if (item && item->kind != ItemKind::MacroRules) {
      expand_attribute(in, i, j, attr_macro, *item, ctx, out);
      return {item->end};
    }
    const TokenTree& g = in[attr_macro + 1];
    report_error(join_or_first(in[attr_macro].span(), g.close_span()),
                 "attribute macro `" + std::string(attr_path(g).name) + "` can only be applied to items");
    // The misplaced macro attribute is left out while its neighbours are copied, and walking goes
    // on behind them.
    for (size_t a = i; a < j; a += 2) {
      if (a == attr_macro) continue;
      out.push(in[a]);
      out.push(in[a + 1]);
    }
    ++edits_;
    return {j};
  }

  // A derive list that names none of the registered macros does not come here and is copied
  // unchanged.
  if (has_derive) {
    if (item && (item->kind == ItemKind::Struct || item->kind == ItemKind::Enum || item->kind == ItemKind::Union)) {
      expand_derives(in, i, j, *item, ctx, out);
      return {item->end};
    }
    // One error is enough for the item; afterwards the attributes are copied through the ordinary
    // path below.
    for (size_t a = i; a < j; a += 2) {
      if (is_derive_attr(in[a + 1])) {
        report_error(join_or_first(in[a].span(), in[a + 1].close_span()),
                     "`derive` may only be applied to `struct`s, `enum`s and `union`s");
        break;
      }
    }
  }

  if (!item) {
    for (size_t a = i; a < j; ++a) out.push(in[a]);
    return {j};
  }
  // The statement disappears together with its attributes, and the count tells walk_group that
  // this is a change.
  if ((item->kind == ItemKind::Use || item->kind == ItemKind::ExternCrate) && is_plugin_import(in, *item)) {
    ++edits_;
    return {item->end};
  }
  for (size_t a = i; a < j; ++a) out.push(in[a]);
  if (item->kind == ItemKind::MacroRules) {
    for (size_t a = j; a < item->end; ++a) out.push(in[a]);
    return {item->end};
  }
  if (item->kind == ItemKind::MacroCall) return {j};  // the invocation is handled as such
  bool item_body = item->kind == ItemKind::Mod || item->kind == ItemKind::Impl || item->kind == ItemKind::Trait ||
                   item->kind == ItemKind::ExternBlock;
  // `start` must be false: with true, the walk would bring the same item back to at_attrs and
  // recurse without end.
  walk(in, j, item->end, ctx, out, false, item->body, item_body ? Mode::Items : Mode::Block);
  return {item->end};
}

// Only the leading segment is compared, so `use ::name::m;` matches by `name`, while `use {a, b};`
// has no identifier there and does not.
bool Expander::is_plugin_import(const TokenStream& in, const ItemInfo& item) const {
  size_t p = item.keyword + 1;
  if (is_path_sep(in, p, item.end)) p += 2;
  if (p >= item.end || !in[p].is_ident()) return false;
  return plugin_crates_.count(in[p].ident_text()) > 0;
}

// False leaves `i` and `out` untouched and means no path starts here. On true, the path or the
// whole invocation has been consumed and `i` points behind it.
bool Expander::try_invocation(const TokenStream& in, size_t begin, size_t& i, size_t end, Ctx ctx, bool at_start,
                              TokenStream& out) {
  auto path = path_at(in, i, end);
  if (!path) return false;
  size_t bang = path->end;
  if (!(bang + 1 < end && in[bang].is_punct('!') && in[bang + 1].is_group())) {
    // Not an invocation; the path's tokens hold no group to walk.
    for (size_t k = i; k < path->end; ++k) out.push(in[k]);
    i = path->end;
    return true;
  }
  const TokenTree& group = in[bang + 1];
  // Matched by the last segment, so `m!` and `a::m!` reach the same macro.
  auto it = functions_.find(in[path->last].ident_text());
  if (it == functions_.end()) {
    // Another macro's arguments may hold our invocations.
    for (size_t k = i; k <= bang; ++k) out.push(in[k]);
    out.push(walk_group(group, ctx, group_mode(group)));
    i = bang + 2;
    return true;
  }
  // Runs from the first token of the path to the closing delimiter; it is also what the plug-in's
  // call-site spans resolve to.
  Span site = join_or_first(in[i].span(), group.close_span());
  size_t after = bang + 2;
  // A statement's output is spliced in as it is; anywhere else it is an expression and may need
  // parentheses.
  const bool statement = at_start && ctx.mode != Mode::Expr;
  // In item position `m!(...);` the `;` is part of the invocation.
  if (statement && ctx.mode == Mode::Items && !group.is_group(Delimiter::Brace) && after < end &&
      in[after].is_punct(';')) {
    ++after;
  }
  ++edits_;
  TokenStream args = group.stream();
  // If the call fails, nothing is written and the invocation is still skipped, so the walk
  // continues with the code behind it.
  std::optional<TokenStream> result = call(*it->second, site, {&args, 1}, ctx);
  if (result) {
    Ctx inner{statement ? ctx.mode : Mode::Expr, ctx.depth + 1, ctx.expansions + 1};
    TokenStream expanded = walk_output(std::move(*result), inner);
    if (!abandon_) {
      // Passes `bang + 2`, the tree right after the arguments, so a following `.f()` is seen and
      // leads to parentheses.
      if (!statement && needs_parens(in, begin, i, bang + 2, end, expanded)) {
        out.push(TokenTree::group(Delimiter::Parenthesis, std::move(expanded), site));
      } else {
        out.extend(std::move(expanded));
      }
    }
  }
  // The outermost expansion ends the abandoned state, so later invocations in the file are
  // expanded again.
  if (ctx.expansions == 0) abandon_ = false;
  i = after;
  return true;
}

// Replaces the item, attributes included, with the macro's output.
void Expander::expand_attribute(const TokenStream& in, size_t attrs_begin, size_t attrs_end, size_t attr_index,
                                const ItemInfo& item, Ctx ctx, TokenStream& out) {
  const TokenTree& g = in[attr_index + 1];
  const TokenStream& s = g.stream();
  AttrPath path = attr_path(g);
  TokenStream args;
  // `#[a(x, y)]` passes the group's contents `x, y`. Any other form passes all trees behind the
  // path, so `#[a = 1]` gives `= 1`.
  if (path.end + 1 == s.size() && s[path.end].is_group()) {
    args = s[path.end].stream();
  } else {
    for (size_t k = path.end; k < s.size(); ++k) args.push(s[k]);
  }
  TokenStream item_tokens;
  item_tokens.reserve(attrs_end - attrs_begin + item.end - item.start);
  // The remaining attributes go to the plug-in in their old order; they reach the output only if
  // the plug-in returns them.
  for (size_t a = attrs_begin; a < attrs_end; a += 2) {
    if (a == attr_index) continue;
    item_tokens.push(in[a]);
    item_tokens.push(in[a + 1]);
  }
  for (size_t k = item.start; k < item.end; ++k) item_tokens.push(in[k]);

  ++edits_;
  Span site = join_or_first(in[attr_index].span(), g.close_span());
  // at() would throw for an unknown name; at_attrs has already found this one in the table.
  const MacroInfo& macro = *attributes_.at(path.name);
  TokenStream inputs[] = {std::move(args), std::move(item_tokens)};
  std::optional<TokenStream> result = call(macro, site, inputs, ctx);
  if (result) {
    // Keeps the mode of the surroundings, because the output stands where the item stood.
    TokenStream expanded = walk_output(std::move(*result), Ctx{ctx.mode, ctx.depth + 1, ctx.expansions + 1});
    if (!abandon_) out.extend(std::move(expanded));
  }
  if (ctx.expansions == 0) abandon_ = false;
}

// Calls `f(first, end)` for each comma-separated element of a derive list.
template <class F>
static void for_each_derive(const TokenStream& list, F&& f) {
  // For `A, b::C` the trees number 6 and the calls are (0, 1) and (2, 6). A trailing comma adds no
  // element, but `A,,B` yields an empty one with first equal to end.
  size_t k = 0;
  while (k < list.size()) {
    size_t e = k;
    while (e < list.size() && !list[e].is_punct(',')) ++e;
    f(k, e);
    k = e < list.size() ? e + 1 : e;
  }
}

// The derive list element's registered macro, if it names one.
template <class Table>
static const MacroInfo* registered_derive(const TokenStream& list, size_t k, size_t e, const Table& derives) {
  // The path must fill the element, so anything behind it means no match. An empty element has no
  // path and gives null as well.
  auto path = path_at(list, k, e);
  if (!path || path->end != e) return nullptr;
  auto it = derives.find(list[path->last].ident_text());
  return it == derives.end() ? nullptr : it->second;
}

bool Expander::has_registered_derive(const TokenTree& bracket) const {
  if (!is_derive_attr(bracket)) return false;
  bool found = false;
  for_each_derive(bracket.stream()[1].stream(), [&](size_t k, size_t e) {
    if (registered_derive(bracket.stream()[1].stream(), k, e, derives_)) found = true;
  });
  return found;
}

// Works in four steps: sort the attributes, call the macros, write the item, then write the
// macros' outputs. The plug-ins see the item with its helper attributes, whereas the written item
// has lost them.
void Expander::expand_derives(const TokenStream& in, size_t attrs_begin, size_t attrs_end, const ItemInfo& item,
                              Ctx ctx, TokenStream& out) {
  struct Call {
    const MacroInfo* macro;
    Span site;
  };
  std::vector<Call> calls;
  TokenStream input;  // the item with every derive attribute removed
  std::vector<TokenTree> kept;  // attributes of the item left in the output, in pairs
  Helpers helpers;

  for (size_t a = attrs_begin; a < attrs_end; a += 2) {
    const TokenTree& g = in[a + 1];
    if (!is_derive_attr(g)) {
      input.push(in[a]);
      input.push(g);
      kept.push_back(in[a]);
      kept.push_back(g);
      continue;
    }
    const TokenTree& list_group = g.stream()[1];
    const TokenStream& list = list_group.stream();
    TokenStream remaining;
    for_each_derive(list, [&](size_t k, size_t e) {
      const MacroInfo* macro = registered_derive(list, k, e, derives_);
      if (macro) {
        // The call site is the name in the list, so an error points at that derive and not at the
        // whole attribute. A match implies a non-empty element, so `e - 1` is in range.
        calls.push_back({macro, join_or_first(list[k].span(), list[e - 1].span())});
        for (const std::string& h : macro->helpers) {
          if (std::find(helpers.begin(), helpers.end(), h) == helpers.end()) helpers.push_back(h);
        }
      } else if (e > k) {
        // Separators are made anew: taking `B` out of `derive(A, B, C)` leaves `A, C`.
        if (!remaining.empty()) remaining.push(TokenTree::punct(',', Spacing::Alone, list[k].span()));
        for (size_t x = k; x < e; ++x) remaining.push(list[x]);
      }
    });
    // If all names in the list were registered, the attribute disappears altogether.
    if (!remaining.empty()) {
      TokenStream attr;
      attr.push(g.stream()[0]);
      attr.push(rebuild(list_group, std::move(remaining)));
      kept.push_back(in[a]);
      kept.push_back(rebuild(g, std::move(attr)));
    }
  }
  // Comes after the loop, so the input reads like source: the attributes first, then the item.
  for (size_t k = item.start; k < item.end; ++k) input.push(in[k]);
  ++edits_;

  // Every derive of the list reads the same item: encoded once for all.
  plugin::EncodedStream encoded;
  if (!calls.empty()) {
    // The clock is read only when times are being collected.
    const auto t0 = times_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    encoded = plugin::encode(input);
    if (times_) {
      auto ns = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
      times_->host_encode += ns;
      times_->total += ns;
    }
  }
  std::vector<TokenStream> outputs;
  // All macros are called before any output is walked, so the outputs are kept here in list order.
  // A failed macro adds none, and the rest still run.
  for (const Call& c : calls) {
    std::optional<TokenStream> r = call(*c.macro, c.site, {&encoded, 1}, ctx);
    if (r) outputs.push_back(std::move(*r));
    if (abandon_) break;
  }

  // The item itself, without the helper attributes of the derives it had.
  for (size_t a = 0; a < kept.size(); a += 2) {
    // With the derive that declared it gone from the output, the compiler would reject the helper
    // as an unknown attribute.
    if (is_helper_attr(kept[a + 1], helpers)) continue;
    out.push(kept[a]);
    out.push(kept[a + 1]);
  }
  TokenStream item_tokens;
  item_tokens.reserve(item.end - item.start);
  // The body's index in item_tokens, which starts at 0, whereas item.body counts in `in`: start 4
  // and body 7 give 3. It stays SIZE_MAX if no body is met.
  size_t body = SIZE_MAX;
  for (size_t k = item.start; k < item.end; ++k) {
    if (k == item.body && !helpers.empty()) {
      body = item_tokens.size();
      item_tokens.push(rebuild(in[k], strip_elements(in[k].stream(), helpers, item.kind == ItemKind::Enum)));
    } else {
      if (k == item.body) body = item_tokens.size();
      item_tokens.push(in[k]);
    }
  }
  // The item may hold invocations itself, for instance in a field's array length. `start` is false
  // so that it is not parsed as an item again.
  walk(item_tokens, 0, item_tokens.size(), ctx, out, false, body, Mode::Block);

  Ctx inner{ctx.mode, ctx.depth + 1, ctx.expansions + 1};
  for (TokenStream& o : outputs) {
    if (abandon_) break;
    TokenStream expanded = walk_output(std::move(o), inner);
    if (!abandon_) out.extend(std::move(expanded));
  }
  if (ctx.expansions == 0) abandon_ = false;
}

void Expander::report_compile_errors() {
  // The messages are moved out, so the list is cleared right after and a second call reports
  // nothing twice.
  for (auto& [span, message] : compile_errors_) report_error(span, std::move(message));
  compile_errors_.clear();
}


void Expander::find_compile_errors(const TokenStream& s, int depth) {
  // Gives up silently beyond the depth limit.
  if (depth > kMaxWalkDepth) return;
  // The scan for the name already covers all depths, so it runs once at the top and not again for
  // nested streams.
  if (depth == 0 && !mentions(s, "compile_error")) return;
  bool cfg_pending = false;  // a `#[cfg]` guards the next item
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_outer_attr(s, i, s.size())) {
      AttrPath p = attr_path(s[i + 1]);
      if (p.single && p.name == "cfg") cfg_pending = true;
      // Together with the loop's own step this passes both trees of the attribute.
      ++i;
      continue;
    }
    // A definition's body is a template, and a `compile_error!` in it is not an invocation yet.
    // Four trees are skipped: 3 here, 1 by the loop.
    if (s[i].is_ident("macro_rules") && i + 3 < s.size() && s[i + 1].is_punct('!') && s[i + 2].is_ident()) {
      i += 3;
      cfg_pending = false;
      continue;
    }
    auto path = path_at(s, i, s.size());
    if (path && path->end + 1 < s.size() && s[path->end].is_punct('!') && s[path->end + 1].is_group()) {
      // Segments lie 3 trees apart. In `::std::compile_error` first is 2 and last is 5, which
      // makes (5 - 2) / 3 + 1 = 2 segments, the first being `std`.
      size_t first = is_path_sep(s, i, s.size()) ? i + 2 : i;
      size_t segments = (path->last - first) / 3 + 1;
      bool std_root = segments == 1 || (segments == 2 && (s[first].is_ident("core") || s[first].is_ident("std")));
      const TokenTree& g = s[path->end + 1];
      const TokenStream& args = g.stream();
      // Accepts one string literal with an optional trailing comma. Other arguments, such as a
      // nested `concat!`, are searched like those of an ordinary macro.
      if (s[path->last].is_ident("compile_error") && std_root && !cfg_pending && !args.empty() &&
          is_string_literal(args[0]) && (args.size() == 1 || (args.size() == 2 && args[1].is_punct(',')))) {
        try {
          std::string message = string_value(args[0]);
          // Only collected here; report_compile_errors reports them once the whole output is done.
          compile_errors_.emplace_back(join_or_first(s[i].span(), g.close_span()), std::move(message));
        } catch (const SpannedError&) {
        }
      } else {
        find_compile_errors(args, depth + 1);
      }
      cfg_pending = false;
      i = path->end + 1;
      continue;
    }
    if (path) {
      // Jumps over the whole path, so that its later segments are not taken for paths of their
      // own.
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

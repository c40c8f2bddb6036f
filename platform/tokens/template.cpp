/*
 * Compiles template text into a small node program, then runs it against bound values to append
 * tokens to a stream. The constructor lexes the text, and Compiler splits it into runs of fixed
 * trees, holes, groups and repetitions that refer to their sequences by index. Expansion binds
 * arguments to slots, sizes the output with measure, then fills it with emit. Both passes rebind
 * the same refs array inside repetitions, so a repetition must restore it when it ends. A failed
 * construction leaves its message in error_, which is raised before the other tables are read.
 */
#include "tokens/template.h"

#include <algorithm>
#include <utility>

#include "tokens/lexer.h"

namespace tessoc {

using template_detail::Node;
using template_detail::Sequence;
using template_detail::ValueRef;

namespace {

// Template texts are ours, but the compiler and expander recurse on nesting.
constexpr int kMaxDepth = 256;
// Tested before a character is added, so a pending space can bring the excerpt to 49 characters
// before the dots.
constexpr size_t kExcerptLength = 48;

// The start of the text on one line, so a message shows which template it is.
std::string make_excerpt(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      // A run of whitespace becomes one space, written only when another character follows.
      // Leading and trailing whitespace therefore vanish.
      space = !out.empty();
      continue;
    }
    if (out.size() >= kExcerptLength) {
      out += "...";
      return out;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Works on copies, because the template's own trees must keep their spans for later expansions. A
// group is rebuilt so that its contents and its delimiters both get the span.
TokenTree with_span(const TokenTree& t, Span span) {
  if (!t.is_group()) {
    TokenTree copy = t;
    copy.set_span(span);
    return copy;
  }
  TokenStream inner = t.stream();
  inner.set_spans(span);
  return TokenTree::group(t.delimiter(), std::move(inner), span);
}

}  // namespace

// ---------------------------------------------------------------------------
// Compilation

class TokenTemplate::Compiler {
 public:
  explicit Compiler(TokenTemplate& t) : t_(t) {}

  // Index 0 is reserved first because nested sequences are appended while the top one is still
  // being built. The top sequence stays a local until the end, since growing seqs_ would
  // invalidate a reference into it.
  void run(const TokenStream& tokens) {
    t_.seqs_.emplace_back();  // index 0: the whole template
    std::vector<uint32_t> used;
    Sequence top;
    if (!compile(tokens, 0, top, used)) return;
    t_.seqs_[0] = std::move(top);
    t_.once_.resize(uses_.size());
    for (size_t i = 0; i < uses_.size(); ++i) t_.once_[i] = uses_[i] == 1;
  }

 private:
  bool fail(std::string message) {
    // Only the first error is kept.
    if (t_.error_.empty()) t_.error_ = "token template `" + t_.excerpt_ + "`: " + std::move(message);
    return false;
  }

  // Slots are numbered by first appearance, an order that argument binding tries first. uses_
  // grows along with names_, so both stay indexed by slot.
  uint32_t slot_of(std::string_view name) {
    for (uint32_t i = 0; i < t_.names_.size(); ++i) {
      if (t_.names_[i] == name) return i;
    }
    t_.names_.emplace_back(name);
    uses_.push_back(0);
    return static_cast<uint32_t>(t_.names_.size() - 1);
  }

  // Neighbouring fixed trees share one node, which emit can copy as a block. `a b #x c` becomes
  // Fixed(0, 2), Hole, Fixed(2, 1). A run must stay contiguous in fixed_, hence the index check.
  void push_fixed(Sequence& seq, const TokenTree& tree) {
    uint32_t at = static_cast<uint32_t>(t_.fixed_.size());
    t_.fixed_.push_back(tree);
    if (!seq.nodes.empty()) {
      Node& last = seq.nodes.back();
      if (last.kind == Node::Kind::Fixed && last.index + last.count == at) {
        ++last.count;
        return;
      }
    }
    seq.nodes.push_back(Node{Node::Kind::Fixed, at, 1});
  }

  // The lexer made a punct before `#` Joint with the `#`; what the hole
  // inserts must not glue to it.
  void detach_last_punct(Sequence& seq) {
    if (seq.nodes.empty() || seq.nodes.back().kind != Node::Kind::Fixed) return;
    const Node& last = seq.nodes.back();
    TokenTree& tree = t_.fixed_[last.index + last.count - 1];
    if (tree.is_punct()) tree.set_spacing(Spacing::Alone);
  }

  static bool only_fixed(const Sequence& seq) {
    return std::all_of(seq.nodes.begin(), seq.nodes.end(),
                       [](const Node& n) { return n.kind == Node::Kind::Fixed; });
  }

  uint32_t add_sequence(Sequence seq) {
    t_.seqs_.push_back(std::move(seq));
    return static_cast<uint32_t>(t_.seqs_.size() - 1);
  }

  // Collects in `used` the slot of every hole met, duplicates included and at any depth, so that
  // an enclosing repetition learns what it may iterate. Groups and repetitions both add one to the
  // depth.
  bool compile(const TokenStream& ts, int depth, Sequence& seq, std::vector<uint32_t>& used) {
    if (depth > kMaxDepth) return fail("template nests too deeply");
    const size_t n = ts.size();
    for (size_t i = 0; i < n; ++i) {
      const TokenTree& t = ts[i];
      if (t.is_punct('#') && i + 1 < n) {
        const TokenTree& next = ts[i + 1];
        if (next.is_ident()) {
          detach_last_punct(seq);
          uint32_t slot = slot_of(next.ident_text());
          used.push_back(slot);
          ++uses_[slot];
          seq.nodes.push_back(Node{Node::Kind::Hole, slot, 0});
          // Skips the identifier, which the hole has consumed.
          ++i;
          continue;
        }
        if (next.is_group(Delimiter::Parenthesis)) {
          size_t after = 0;
          if (!compile_repeat(ts, i, depth, seq, used, after)) return false;
          i = after - 1;
          continue;
        }
        // `#[...]`, `#!` and any other `#` stay as written.
      }
      if (t.is_group()) {
        // Compiling the contents appends their trees to fixed_ before it is known whether they
        // hold a hole. The mark lets them be dropped again. An all-fixed result has no Group or
        // Repeat node, so no sequence needs undoing.
        size_t mark = t_.fixed_.size();
        Sequence inner;
        if (!compile(t.stream(), depth + 1, inner, used)) return false;
        if (only_fixed(inner)) {
          // No hole inside: keep the lexed group, which shares its contents.
          t_.fixed_.resize(mark);
          push_fixed(seq, t);
          continue;
        }
        inner.delim = t.delimiter();
        uint32_t index = add_sequence(std::move(inner));
        seq.nodes.push_back(Node{Node::Kind::Group, index, 0});
        continue;
      }
      push_fixed(seq, t);
    }
    return true;
  }

  // ts[i] is `#`, ts[i + 1] the parenthesis group. Sets `after` to the index
  // past the closing `*`.
  bool compile_repeat(const TokenStream& ts, size_t i, int depth, Sequence& seq, std::vector<uint32_t>& used,
                      size_t& after) {
    const size_t n = ts.size();
    size_t j = i + 2;
    Sequence rep;
    // A `*` right after the group ends the repetition, so `*` cannot serve as a separator: in
    // `#(#x)**` the second `*` is an ordinary token.
    if (j < n && ts[j].is_punct('*')) {
      after = j + 1;
    } else if (j + 1 < n && ts[j].is_punct() && ts[j + 1].is_punct('*')) {
      TokenTree sep = ts[j];
      // The separator was lexed against the closing `*`, which is not emitted, so any Joint
      // spacing has to go.
      sep.set_spacing(Spacing::Alone);
      rep.separator = std::move(sep);
      after = j + 2;
    } else {
      return fail("`#(...)` must be followed by `*`, or by one separator punct and `*`");
    }
    // A list of its own keeps holes that came earlier in the outer sequence out of this
    // repetition's slots.
    std::vector<uint32_t> inner_used;
    if (!compile(ts[i + 1].stream(), depth + 1, rep, inner_used)) return false;
    if (inner_used.empty()) return fail("repetition `#(...)` holds no hole");
    std::sort(inner_used.begin(), inner_used.end());
    inner_used.erase(std::unique(inner_used.begin(), inner_used.end()), inner_used.end());
    // For `#(#x)*` the count is 1 from the hole plus 2 here, so 3, and once_ stays false. Moving a
    // stream out in the first iteration would leave nothing for the second.
    for (uint32_t slot : inner_used) uses_[slot] += 2;  // repeated: never once
    // Enclosing repetitions need these slots too, because the outermost one iterates a list first.
    used.insert(used.end(), inner_used.begin(), inner_used.end());
    rep.slots = std::move(inner_used);
    detach_last_punct(seq);
    uint32_t index = add_sequence(std::move(rep));
    seq.nodes.push_back(Node{Node::Kind::Repeat, index, 0});
    return true;
  }

  TokenTemplate& t_;
  std::vector<uint32_t> uses_;  // by slot
};

TokenTemplate::TokenTemplate(std::string_view text) : excerpt_(make_excerpt(text)) {
  // File 0 gives the fixed tokens call-site spans, which emit_fixed relies on to copy them
  // unchanged.
  LexResult lexed = lex(text, 0);
  if (!lexed.ok()) {
    error_ = "token template `" + excerpt_ + "`: cannot lex the text: " + lexed.errors.front().message;
    return;
  }
  Compiler(*this).run(lexed.tokens);
  // These totals do not depend on the arguments, so they are summed once here. A group counts as
  // one tree whatever it holds.
  for (Sequence& seq : seqs_) {
    for (const Node& node : seq.nodes) {
      if (node.kind == Node::Kind::Fixed) seq.fixed_trees += node.count;
      if (node.kind == Node::Kind::Group) ++seq.fixed_trees;
    }
  }
  by_name_.resize(names_.size());
  for (uint32_t i = 0; i < by_name_.size(); ++i) by_name_[i] = i;
  std::sort(by_name_.begin(), by_name_.end(), [&](uint32_t a, uint32_t b) { return names_[a] < names_[b]; });
}

// ---------------------------------------------------------------------------
// Expansion

class TokenTemplate::Expander {
 public:
  // `refs` needs one bound entry per slot. It is changed during repetitions, so it must belong to
  // a single expansion.
  Expander(const TokenTemplate& t, ValueRef* refs, Span span) : t_(t), refs_(refs), span_(span) {}

  // The number of top-level trees `emit(seq, ...)` appends, so that every
  // stream is allocated once. Misuse is not reported here but by emit, in
  // its own order; whatever cannot be counted counts as nothing.
  size_t measure(const Sequence& seq) {
    size_t n = seq.fixed_trees;
    for (const Node& node : seq.nodes) {
      if (node.kind == Node::Kind::Hole) {
        const ValueRef& v = refs_[node.index];
        if (!v.ops->is_list()) n += v.ops->count(v.obj);
      } else if (node.kind == Node::Kind::Repeat) {
        n += measure_repeat(t_.seqs_[node.index]);
      }
    }
    return n;
  }

  void emit(const Sequence& seq, TokenStream& out) {
    for (const Node& node : seq.nodes) {
      switch (node.kind) {
        case Node::Kind::Fixed:
          emit_fixed(node, out);
          break;
        case Node::Kind::Hole:
          emit_hole(node.index, out);
          break;
        case Node::Kind::Group: {
          const Sequence& inner = t_.seqs_[node.index];
          TokenStream stream;
          // Measured here, under the current element bindings, because an outer measure counts the
          // group as one tree only.
          stream.reserve(measure(inner));
          emit(inner, stream);
          out.push(TokenTree::group(inner.delim, std::move(stream), span_));
          break;
        }
        case Node::Kind::Repeat:
          emit_repeat(t_.seqs_[node.index], out);
          break;
      }
    }
  }

 private:
  // A list binding set aside while its slot shows one element at a time.
  struct Saved {
    uint32_t slot;
    ValueRef list;
  };

  [[noreturn]] void fail(const std::string& message) const { t_.fail(message); }

  std::string hole(uint32_t slot) const { return "`#" + t_.names_[slot] + "`"; }

  void emit_fixed(const Node& node, TokenStream& out) const {
    auto first = t_.fixed_.begin() + node.index;
    auto last = first + node.count;
    if (span_.is_call_site()) {
      out.trees().insert(out.trees().end(), first, last);
      return;
    }
    for (auto it = first; it != last; ++it) out.push(with_span(*it, span_));
  }

  void emit_hole(uint32_t slot, TokenStream& out) const {
    const ValueRef& v = refs_[slot];
    // Also reached when a list is nested deeper than the repetitions around its hole.
    if (v.ops->is_list()) fail(hole(slot) + " is bound to a list, which needs a repetition `#(...)*` around the hole");
    v.ops->append(v.obj, out);
  }

  // Saves the lists that `rep` iterates and returns how many elements they
  // have; `lenient` skips the checks (and returns 0 where emit would fail).
  size_t begin_repeat(const Sequence& rep, bool lenient) {
    // Entries from base upwards belong to this repetition; those below belong to the ones around
    // it.
    const size_t base = saved_.size();
    size_t count = 0;
    for (uint32_t slot : rep.slots) {
      const ValueRef& v = refs_[slot];
      if (!v.ops->is_list()) continue;
      size_t n = v.ops->size(v.obj);
      // Tests for the first list by stack size, not by count, so an empty first list still
      // conflicts with a later one of two elements.
      if (saved_.size() == base) {
        count = n;
      } else if (n != count) {
        if (lenient) {
          saved_.resize(base);
          return 0;
        }
        fail("lists of different lengths in one repetition: " + hole(saved_[base].slot) + " has " +
             std::to_string(count) + " elements, " + hole(slot) + " has " + std::to_string(n));
      }
      saved_.push_back(Saved{slot, v});
    }
    if (saved_.size() == base && !lenient) {
      std::string names;
      for (uint32_t slot : rep.slots) names += (names.empty() ? "" : ", ") + hole(slot);
      fail("repetition over " + names + " has no list to iterate");
    }
    return count;
  }

  // Reads the list from saved_, since refs_ already holds the previous element. With #x bound to
  // [[a, b], [c]], the outer repetition binds [a, b], an inner one iterates a and b and restores
  // [a, b], then the outer binds [c].
  void bind_element(size_t base, size_t i) {
    for (size_t k = base; k < saved_.size(); ++k) {
      const ValueRef list = saved_[k].list;
      refs_[saved_[k].slot] = list.ops->at(list.obj, i);
    }
  }

  void end_repeat(size_t base) {
    for (size_t k = base; k < saved_.size(); ++k) refs_[saved_[k].slot] = saved_[k].list;
    saved_.resize(base);
  }

  size_t measure_repeat(const Sequence& rep) {
    const size_t base = saved_.size();
    const size_t count = begin_repeat(rep, true);
    // Separators stand only between elements: `#(#x),*` over three single trees gives 2 + 3 = 5.
    // The test for zero keeps count - 1 from wrapping.
    size_t n = count > 0 && rep.separator ? count - 1 : 0;
    for (size_t i = 0; i < count; ++i) {
      bind_element(base, i);
      n += measure(rep);
    }
    end_repeat(base);
    return n;
  }

  void emit_repeat(const Sequence& rep, TokenStream& out) {
    const size_t base = saved_.size();
    const size_t count = begin_repeat(rep, false);
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && rep.separator) out.push(span_.is_call_site() ? *rep.separator : with_span(*rep.separator, span_));
      bind_element(base, i);
      emit(rep, out);
    }
    // Puts the lists back so that a later repetition over the same holes starts from the whole
    // list.
    end_repeat(base);
  }

  const TokenTemplate& t_;
  ValueRef* refs_;
  Span span_;
  std::vector<Saved> saved_;  // lists being iterated, innermost last
};

void TokenTemplate::fail(const std::string& message) const {
  abort_expansion("token template `" + excerpt_ + "`: " + message);
}

TokenStream TokenTemplate::expand_at(Span span, std::span<const TemplateArg> args) const {
  TokenStream out;
  expand_into_at(out, span, args);
  return out;
}

void TokenTemplate::expand_into_at(TokenStream& out, Span span, std::span<const TemplateArg> args) const {
  if (!error_.empty()) abort_expansion(error_);
  // Templates have a few holes: their bindings stay off the heap.
  constexpr size_t kInline = 8;
  // A null ops marks a slot as unbound; the checks below for double and missing bindings depend on
  // it.
  ValueRef inline_refs[kInline];
  std::vector<ValueRef> heap_refs;
  ValueRef* refs = inline_refs;
  if (names_.size() > kInline) {
    heap_refs.resize(names_.size());
    refs = heap_refs.data();
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const TemplateArg& arg = args[i];
    // Arguments mostly come in the order the holes first appear.
    uint32_t slot = static_cast<uint32_t>(i);
    // A name out of order is looked up by binary search in by_name_, so any argument order works.
    if (slot >= names_.size() || names_[slot] != arg.name) {
      auto it = std::lower_bound(by_name_.begin(), by_name_.end(), arg.name,
                                 [&](uint32_t s, std::string_view name) { return names_[s] < name; });
      if (it == by_name_.end() || names_[*it] != arg.name)
        fail("`#" + std::string(arg.name) + "` is not a hole of the template");
      slot = *it;
    }
    if (refs[slot].ops) fail("`#" + std::string(arg.name) + "` is bound twice");
    // take() lets append empty an owned stream, which is right only for a hole emitted exactly
    // once. Other holes get a view that can be read repeatedly.
    refs[slot] = once_[slot] ? arg.value.take() : arg.value.ref();
  }
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!refs[i].ops) fail("no value for `#" + names_[i] + "`");
  }
  Expander expander(*this, refs, span);
  // Measuring comes before emit, which may empty moved streams. If `out` holds 10 trees at
  // capacity 10 and 3 are to come, need is 13 and the reserve is 20.
  const size_t need = out.size() + expander.measure(seqs_[0]);
  std::vector<TokenTree>& trees = out.trees();
  // Geometric growth still, for callers that append many expansions to one stream.
  if (need > trees.capacity()) trees.reserve(std::max(need, 2 * trees.capacity()));
  expander.emit(seqs_[0], out);
}

TokenStream expand_template(std::string_view text, std::initializer_list<TemplateArg> args) {
  return TokenTemplate(text).expand(args);
}

TokenStream expand_template_at(Span span, std::string_view text, std::initializer_list<TemplateArg> args) {
  return TokenTemplate(text).expand_at(span, args);
}

// ---------------------------------------------------------------------------
// Helpers

TokenTree paren(TokenStream inner, Span span) { return TokenTree::group(Delimiter::Parenthesis, std::move(inner), span); }
TokenTree brace(TokenStream inner, Span span) { return TokenTree::group(Delimiter::Brace, std::move(inner), span); }
TokenTree bracket(TokenStream inner, Span span) { return TokenTree::group(Delimiter::Bracket, std::move(inner), span); }

TokenStream join(const std::vector<TokenStream>& items, char sep, Span sep_span) {
  // One separator fewer than items, with empty input kept from wrapping below zero. Streams of 2,
  // 0 and 1 trees need 2 + 3 = 5, as an empty item still gets its separators.
  size_t total = items.empty() ? 0 : items.size() - 1;
  for (const TokenStream& s : items) total += s.size();
  TokenStream out;
  out.reserve(total);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push(TokenTree::punct(sep, Spacing::Alone, sep_span));
    out.extend(items[i]);
  }
  return out;
}

TokenStream join(const std::vector<TokenTree>& items, char sep, Span sep_span) {
  TokenStream out;
  // Each item is one tree here, so three items need 2 * 3 - 1 = 5 places.
  out.reserve(items.empty() ? 0 : 2 * items.size() - 1);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push(TokenTree::punct(sep, Spacing::Alone, sep_span));
    out.push(items[i]);
  }
  return out;
}

}  // namespace tessoc

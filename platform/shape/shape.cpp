/*
 * Turns a parsed struct or enum into the patterns, match arms and impl blocks that a derive puts
 * out. make_shape refuses unions and builds a DeriveShape: one view per variant, or a single one
 * for a struct, with a binding per field, all pointing into an item the shape shares ownership of.
 * Setters then adjust binding styles, dropped fields, the bound mode and extra parameters; they
 * must run before the generating functions, which read the shape as it stands. wrap_impl and
 * expand_impl_template join parameters, predicates and the trait bounds that Mentions infers from
 * kept fields, and wrap the result in an unnamed const.
 */
#include "shape/shape.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tokens/printer.h"

namespace tessoc::shape {

using syntax::Field;
using syntax::Fields;
using syntax::GenericParam;
using syntax::to_tokens;
using syntax::Type;
using syntax::WherePredicate;

namespace {

void punct(TokenStream& out, char c) { out.push(TokenTree::punct(c)); }

// The first character is Joint so that the two read as one operator, as in `::`, `=>` or `..`.
void joint2(TokenStream& out, char a, char b) {
  out.push(TokenTree::punct(a, Spacing::Joint));
  out.push(TokenTree::punct(b));
}

void ident(TokenStream& out, std::string_view text) { out.push(TokenTree::ident(text)); }

// Before a punct of our own that follows inserted tokens: a punct ending
// them becomes Joint, as the lexer would make it in `Vec<T>: Tr` or
// `f(x)?,`, so outputs compare equal to naturally written text. No such
// pair forms a different token.
void glue(TokenStream& out) {
  // Looks only at the last tree, so it has to run after the inserted tokens are in place and
  // before the next punct is pushed. An empty stream is left alone.
  if (!out.empty() && out[out.size() - 1].is_punct()) out[out.size() - 1].set_spacing(Spacing::Joint);
}

// `Name` for a structure, `Enum::Variant` for a variant.
void path_of(const VariantView& v, TokenStream& out) {
  // A struct has no variant, and its view's name is already the item's own identifier. For an enum
  // the prefix is needed: `Enum::A` comes out as four trees.
  if (v.variant()) {
    out.push(v.item().ident);
    joint2(out, ':', ':');
  }
  out.push(v.name());
}

// Writes the binding mode that stands before the name in a pattern: nothing for a move, `ref`, or
// `ref mut`.
void style_tokens(BindingStyle style, TokenStream& out) {
  if (style == BindingStyle::Move) return;
  ident(out, "ref");
  if (style == BindingStyle::RefMut) ident(out, "mut");
}

// One generic parameter as an impl parameter: attributes and bounds kept,
// default dropped.
void impl_param_tokens(const GenericParam& p, TokenStream& out) {
  // Rust does not allow defaults on impl parameters, so `T: Copy = u8` must come out as `T: Copy`.
  // Each branch simply never writes the default.
  if (auto* l = p.lifetime()) {
    for (const auto& a : l->attrs) to_tokens(a, out);
    to_tokens(l->lifetime, out);
    if (!l->bounds.empty()) {
      // The colon from the source is reused when there is one; a parameter built in code may lack
      // it and gets a fresh one.
      out.push(l->colon ? *l->colon : TokenTree::punct(':'));
      for (size_t j = 0; j < l->bounds.size(); ++j) {
        // Separator j - 1 stands between bounds j - 1 and j. A list with fewer separators than
        // gaps is filled up with `+`, and a trailing `+` in the source is not copied, since only
        // separators in front of a bound are written.
        if (j > 0) out.push(j - 1 < l->bounds.seps.size() ? l->bounds.seps[j - 1] : TokenTree::punct('+'));
        to_tokens(l->bounds[j], out);
      }
    }
  } else if (auto* t = p.type()) {
    for (const auto& a : t->attrs) to_tokens(a, out);
    out.push(t->ident);
    if (!t->bounds.empty()) {
      out.push(t->colon ? *t->colon : TokenTree::punct(':'));
      for (size_t j = 0; j < t->bounds.size(); ++j) {
        if (j > 0) out.push(j - 1 < t->bounds.seps.size() ? t->bounds.seps[j - 1] : TokenTree::punct('+'));
        to_tokens(t->bounds[j], out);
      }
    }
  } else if (auto* c = p.const_param()) {
    for (const auto& a : c->attrs) to_tokens(a, out);
    out.push(c->const_kw);
    out.push(c->ident);
    out.push(c->colon);
    to_tokens(*c->ty, out);
  }
}

// `<lifetimes..., types and consts...>` from parameter lists in the order
// given; nothing when all are empty.
void impl_params(std::initializer_list<const std::vector<const GenericParam*>*> groups, TokenStream& out) {
  // Rust wants lifetimes before types and consts, but simply joining the groups could put them
  // after. Pass 0 takes the lifetimes of every group and pass 1 the rest, keeping the given order
  // within each: `<'a, T>` and an added `'b` give `<'a, 'b, T>`.
  std::vector<const GenericParam*> ordered;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto* g : groups) {
      for (const GenericParam* p : *g) {
        if (p->is_lifetime() == (pass == 0)) ordered.push_back(p);
      }
    }
  }
  // Leaves out the brackets altogether, so a plain item gives `impl Tr` and not `impl<> Tr`.
  if (ordered.empty()) return;
  // `<'a` is one Joint pair, as lexed.
  out.push(TokenTree::punct('<', ordered[0]->is_lifetime() ? Spacing::Joint : Spacing::Alone));
  for (size_t i = 0; i < ordered.size(); ++i) {
    if (i > 0) {
      // A parameter can end in a punct, as the `>` of `T: Tr<U>` does.
      glue(out);
      punct(out, ',');
    }
    impl_param_tokens(*ordered[i], out);
  }
  glue(out);
  punct(out, '>');
}

// The pointers refer to the list's own elements, so the list must stay alive and unchanged while
// they are used.
std::vector<const GenericParam*> param_ptrs(const syntax::SeparatedList<GenericParam>& list) {
  std::vector<const GenericParam*> out;
  out.reserve(list.size());
  for (const auto& p : list) out.push_back(&p);
  return out;
}

std::vector<const GenericParam*> param_ptrs(const std::vector<GenericParam>& list) {
  std::vector<const GenericParam*> out;
  out.reserve(list.size());
  for (const auto& p : list) out.push_back(&p);
  return out;
}

// A where predicate and the separator written after it, if any.
struct Pred {
  TokenStream tokens;
  // Stays empty for predicates that a derive adds and for inferred bounds; where_clause then
  // writes a comma of its own.
  std::optional<TokenTree> sep;
};

void push_predicates(const syntax::SeparatedList<WherePredicate>& list, std::vector<Pred>& out) {
  for (size_t i = 0; i < list.size(); ++i) {
    Pred p{syntax::to_token_stream(list[i]), std::nullopt};
    // `A: X, B: Y` has two predicates and one separator, so the last gets none. If the source has
    // a trailing comma it is kept here, and it serves when further predicates follow.
    if (i < list.seps.size()) p.sep = list.seps[i];
    out.push_back(std::move(p));
  }
}

// `where p0, p1` without a trailing comma; nothing for no predicates.
void where_clause(const std::vector<Pred>& preds, TokenStream& out) {
  if (preds.empty()) return;
  ident(out, "where");
  for (size_t i = 0; i < preds.size(); ++i) {
    out.extend(preds[i].tokens);
    // The separator of the last predicate is skipped even if the source wrote one, which is how a
    // trailing comma disappears.
    if (i + 1 < preds.size()) {
      if (preds[i].sep) {
        out.push(*preds[i].sep);
      } else {
        glue(out);
        punct(out, ',');
      }
    }
  }
}

// Which type parameters of the item each kept binding's type mentions.
class Mentions {
 public:
  // Only type parameters are indexed; lifetimes and consts cannot carry a trait bound of this
  // kind. The object keeps pointers into the item and the bindings, so the shape must outlive it
  // and stay unchanged meanwhile.
  explicit Mentions(const DeriveShape& s) {
    for (const auto& p : s.item().generics.params) {
      if (auto* t = p.type()) {
        index_.emplace(t->ident.ident_text(), params_.size());
        params_.push_back(&t->ident);
      }
    }
    // A type that mentions no parameter is never bounded: only the others
    // get an entry.
    if (s.bound_mode() == BoundMode::None || params_.empty()) return;
    std::vector<bool> hit(params_.size());
    for (const auto& v : s.variants()) {
      for (const auto& b : v.bindings()) {
        // A dropped field puts no demand on its type, so ignoring a field also removes the bounds
        // it would have caused.
        if (!b.kept()) continue;
        scan(b.field().ty, hit);
        // The hits of all fields share one flat vector, and an entry remembers its range. With
        // parameters T, U, V, a field of type `Map<T, V>` appends 0 and 2, and its entry covers
        // those two places.
        size_t begin = hits_.size();
        for (size_t i = 0; i < hit.size(); ++i) {
          if (hit[i]) hits_.push_back(i);
        }
        if (hits_.size() > begin) entries_.push_back({&b, begin, hits_.size()});
      }
    }
  }

  // The bounds of `mode` with `trait_path`, each bounded type once.
  void bounds(BoundMode mode, const TokenStream& trait_path, std::vector<Pred>& out) const {
    if (mode == BoundMode::None) return;
    // For a field of type `Vec<T>`, Fields gives `Vec<T>: Tr`, Generics gives `T: Tr`, and Both
    // gives the two.
    bool fields = mode == BoundMode::Fields || mode == BoundMode::Both;
    bool generics = mode == BoundMode::Generics || mode == BoundMode::Both;
    // Bounded types are compared by their printed text. The set starts empty on every call, so
    // each trait path gets its full bounds, and predicates already in `out` are not looked at.
    std::unordered_set<std::string> seen;
    // `bounded` is printed as the key unless given (a lone identifier
    // prints as its text).
    auto add = [&](TokenStream bounded, std::string key) {
      if (key.empty()) key = print_tokens(bounded);
      // In Both mode, the fields `a: T` and `b: Vec<T>` try T, T, `Vec<T>` and T in turn; only the
      // first T and `Vec<T>` get through.
      if (!seen.insert(std::move(key)).second) return;
      Pred& p = out.emplace_back();
      p.tokens = std::move(bounded);
      // Room for the type, the colon and the trait path at once, so the appends below need not
      // grow the stream again.
      p.tokens.reserve(p.tokens.size() + 1 + trait_path.size());
      glue(p.tokens);
      punct(p.tokens, ':');
      p.tokens.extend(trait_path);
    };
    for (const auto& e : entries_) {
      if (fields) add(syntax::to_token_stream(e.binding->field().ty), {});
      if (generics) {
        for (size_t h = e.begin; h < e.end; ++h) {
          const TokenTree& param = *params_[hits_[h]];
          // ident_text leaves out the raw prefix, so it is put back; otherwise the key would
          // differ from the printed form of a field whose type is that same raw parameter, and the
          // bound would appear twice.
          std::string key = param.is_raw() ? "r#" : "";
          key += param.ident_text();
          add(TokenStream({param}), std::move(key));
        }
      }
    }
  }

 private:
  struct Entry {
    const FieldBinding* binding;
    size_t begin, end;  // its parameters: hits_[begin, end), indices into params_, ascending
  };

  class Finder : public syntax::VisitMut {
   public:
    Finder(const std::unordered_map<std::string_view, size_t>& index, std::vector<bool>& hit)
        : index_(index), hit_(hit) {}
    void visit_type_path(Type& ty) override {
      // A parameter can only be named by the first segment of a plain path: `T` and `T::Item`
      // mention T, while `m::T` and `::T` name something else.
      if (!ty.qself && !ty.path.has_leading_colon() && !ty.path.segments.empty()) {
        auto it = index_.find(ty.path.segments[0].ident.ident_text());
        if (it != index_.end()) hit_[it->second] = true;
      }
      // Goes on into the path's arguments; without this, the T inside `Vec<T>` would not be found.
      syntax::walk_type_path(ty, *this);
    }

   private:
    const std::unordered_map<std::string_view, size_t>& index_;
    std::vector<bool>& hit_;
  };

  // Marks in `hit` the parameters `ty` mentions.
  void scan(const Type& ty, std::vector<bool>& hit) const {
    // The vector is reused from field to field, so old marks must go first. It is cleared again
    // before the full walk because scan_simple may have set marks before it met a form it cannot
    // handle.
    std::fill(hit.begin(), hit.end(), false);
    if (scan_simple(ty, hit)) return;
    // Forms the read-only scan leaves out go through the walker, which
    // rewrites in place, so it gets a copy.
    std::fill(hit.begin(), hit.end(), false);
    Type copy = ty;
    Finder f(index_, hit);
    syntax::walk_type_mut(copy, f);
  }

  // The walk of Finder without a copy, for the forms field types nearly
  // always take: paths with type and lifetime arguments, references,
  // pointers, slices, arrays with a plain length, tuples. False when the
  // type holds anything else.
  bool scan_simple(const Type& ty, std::vector<bool>& hit) const {
    // Has to mark the same parameters as Finder for the forms it accepts. Returning false is no
    // error; it only costs the copy and the full walk.
    switch (ty.kind) {
      case syntax::TypeKind::Path:
        // In `<T as Tr<U>>::Out` the parameters sit in the qualified type and in the trait's
        // arguments, so the path's first segment is not looked up.
        if (ty.qself) {
          if (!scan_simple(*ty.qself->ty, hit)) return false;
          if (ty.qself->trait_path && !scan_path_args(*ty.qself->trait_path, hit)) return false;
        } else if (!ty.path.has_leading_colon() && !ty.path.segments.empty()) {
          auto it = index_.find(ty.path.segments[0].ident.ident_text());
          if (it != index_.end()) hit[it->second] = true;
        }
        return scan_path_args(ty.path, hit);
      case syntax::TypeKind::Reference:
      case syntax::TypeKind::Ptr:
      case syntax::TypeKind::Slice:
      case syntax::TypeKind::Paren:
      case syntax::TypeKind::Group:
        return scan_simple(**ty.elem, hit);
      case syntax::TypeKind::Array:
        // A length made of tokens only (`4`, `N`, a `$n` passed on) holds no type.
        for (const auto& ch : (*ty.len)->ungrouped().children) {
          // A child that is a node could contain a type, so this case is left to the walker.
          if (!ch.token()) return false;
        }
        return scan_simple(**ty.elem, hit);
      case syntax::TypeKind::Tuple:
        for (const auto& e : ty.elems.items) {
          if (!scan_simple(e, hit)) return false;
        }
        return true;
      case syntax::TypeKind::Never:
      case syntax::TypeKind::Infer:
        return true;
      default:
        // An unlisted kind counts as not handled, which is different from holding no parameter, so
        // a kind added later is not silently missed here.
        return false;
    }
  }

  bool scan_path_args(const syntax::Path& path, std::vector<bool>& hit) const {
    for (const auto& seg : path.segments.items) {
      if (seg.args.none()) continue;
      const syntax::AngleBracketedArgs* a = seg.args.angle();
      // Arguments that are present but not in angle brackets, as in `Fn(T) -> U`, are left to the
      // walker.
      if (!a) return false;
      for (const auto& arg : a->args.items) {
        // An expression or an associated item such as `Item = T` may hide a type that this scan
        // would not see.
        if (arg.expr || arg.assoc) return false;
        // An argument without a type, such as a lifetime, mentions no type parameter and passes.
        if (arg.ty && !scan_simple(**arg.ty, hit)) return false;
      }
    }
    return true;
  }

  // In declaration order; a parameter's position here is the number used by index_, hits_ and the
  // `hit` vectors.
  std::vector<const TokenTree*> params_;
  std::unordered_map<std::string_view, size_t> index_;
  std::vector<Entry> entries_;
  std::vector<size_t> hits_;
};

// `Name<A>` of the item.
void self_type(const DeriveItem& item, TokenStream& out) {
  out.push(item.ident);
  syntax::generic_args(item.generics, out);
}

// `const _: () = { body };`
TokenStream anon_const(TokenStream body) {
  // The name `_` may be used any number of times in one module, so the output of several derives
  // does not clash, and whatever the body declares stays inside the block.
  TokenStream out;
  ident(out, "const");
  ident(out, "_");
  punct(out, ':');
  out.push(TokenTree::group(Delimiter::Parenthesis, TokenStream()));
  punct(out, '=');
  out.push(TokenTree::group(Delimiter::Brace, std::move(body)));
  punct(out, ';');
  return out;
}

}  // namespace

// ---- construction ------------------------------------------------------------------

namespace {

// `__binding_N`, the first names made once: every derive of every item
// binds them again.
TokenTree binding_ident(size_t index) {
  // Filled on first use, which C++ guarantees to happen once even with several threads, and only
  // read afterwards. Indices from 64 on get a name made on the spot.
  static const std::vector<TokenTree> kFirst = [] {
    std::vector<TokenTree> names;
    for (size_t i = 0; i < 64; ++i) names.push_back(TokenTree::ident("__binding_" + std::to_string(i)));
    return names;
  }();
  if (index < kFirst.size()) return kFirst[index];
  return TokenTree::ident("__binding_" + std::to_string(index));
}

}  // namespace

FieldBinding::FieldBinding(const Field* field, size_t index)
    : field_(field), index_(index), ident_(binding_ident(index)) {}

void to_tokens(const FieldBinding& binding, TokenStream& out) { out.push(binding.binding()); }

DeriveShape::DeriveShape(std::shared_ptr<const DeriveItem> item) : item_(std::move(item)) {
  // Reads through item_, since the parameter has been moved from. The views keep raw pointers into
  // this object; the shared ownership is what keeps them valid when a shape is copied or moved.
  const DeriveItem& it = *item_;
  auto add_view = [&](const syntax::Variant* var, const TokenTree* name, const std::vector<syntax::Attribute>* attrs,
                      const Fields* fields, size_t index) {
    VariantView v;
    v.item_ = &it;
    v.variant_ = var;
    v.name_ = name;
    v.attrs_ = attrs;
    v.fields_ = fields;
    v.index_ = index;
    v.bindings_.reserve(fields->fields.size());
    // The index restarts at 0 in each variant, so binding names repeat between arms but are unique
    // within one.
    for (size_t i = 0; i < fields->fields.size(); ++i) v.bindings_.push_back(FieldBinding(&fields->fields[i], i));
    variants_.push_back(std::move(v));
  };
  // An enum without variants leaves the list empty, and the match functions then return an empty
  // stream.
  if (it.is_enum()) {
    variants_.reserve(it.variants.size());
    for (size_t i = 0; i < it.variants.size(); ++i) {
      const auto& var = it.variants[i];
      add_view(&var, &var.ident, &var.attrs, &var.fields, i);
    }
  } else {
    // The null variant pointer is what tells a struct from an enum variant when the path is
    // written.
    add_view(nullptr, &it.ident, &it.attrs, &it.fields, 0);
  }
}

DeriveShape make_shape(DeriveItem item) { return make_shape(std::make_shared<const DeriveItem>(std::move(item))); }

DeriveShape make_shape(std::shared_ptr<const DeriveItem> item) {
  // Checked before the shape is built, since the constructor would treat a union like a struct.
  // The other overload forwards here, so both refuse it with an error at the item's span.
  if (item->is_union()) throw SpannedError(syntax::node_span(*item), "unexpected unsupported untagged union");
  return DeriveShape(std::move(item));
}

// ---- settings ----------------------------------------------------------------------

void DeriveShape::restyle(const std::function<BindingStyle(const FieldBinding&)>& style) {
  // Visits dropped bindings as well, so the callback sees every field.
  for (auto& v : variants_) {
    for (auto& b : v.bindings_) b.style_ = style(b);
  }
}

void DeriveShape::drop_unless(const std::function<bool(const FieldBinding&)>& keep) {
  for (auto& v : variants_) {
    for (auto& b : v.bindings_) {
      // The flag is only ever cleared. Several calls therefore combine, a field staying only if
      // each callback keeps it, and the callback is not asked about fields already dropped.
      if (b.kept_ && !keep(b)) b.kept_ = false;
    }
  }
}

void set_binding_style(DeriveShape& s, BindingStyle style) {
  s.restyle([style](const FieldBinding&) { return style; });
}

void set_binding_style(DeriveShape& s, const std::function<BindingStyle(const FieldBinding&)>& style) {
  s.restyle(style);
}

void keep_bindings(DeriveShape& s, const std::function<bool(const FieldBinding&)>& keep) { s.drop_unless(keep); }

// Only stored here; the mode takes effect when an impl is generated.
void set_bound_mode(DeriveShape& s, BoundMode mode) { s.mode_ = mode; }

// Added parameters follow the item's own in the impl header, though lifetimes among them still
// move in front of all types.
void add_impl_param(DeriveShape& s, GenericParam param) { s.params_.push_back(std::move(param)); }

void add_impl_predicate(DeriveShape& s, WherePredicate predicate) { s.predicates_.push_back(std::move(predicate)); }

// ---- patterns and expressions ------------------------------------------------------

namespace {

void pattern_into(const VariantView& v, TokenStream& out) {
  path_of(v, out);
  const Fields& f = v.fields();
  if (f.is_unit()) return;
  TokenStream inner;
  // At most `name: ref mut __binding_N,` per field, and `..`.
  inner.reserve(6 * v.bindings().size() + 2);
  if (f.is_named()) {
    bool dropped = false;
    for (const auto& b : v.bindings()) {
      if (!b.kept()) {
        // Named fields may be left out as long as `..` closes the pattern: with `b` dropped, `S {
        // a, b }` becomes `S { a: ref __binding_0, .. }`.
        dropped = true;
        continue;
      }
      inner.push(*b.field().ident);
      punct(inner, ':');
      style_tokens(b.style(), inner);
      inner.push(b.binding());
      punct(inner, ',');
    }
    if (dropped) joint2(inner, '.', '.');
    out.push(TokenTree::group(Delimiter::Brace, std::move(inner)));
  } else {
    for (const auto& b : v.bindings()) {
      if (b.kept()) {
        style_tokens(b.style(), inner);
        inner.push(b.binding());
      } else {
        // Positions count in a tuple pattern, so a dropped field needs a placeholder. The others
        // keep their numbers: with field 0 dropped, the second is still `__binding_1`.
        ident(inner, "_");
      }
      punct(inner, ',');
    }
    out.push(TokenTree::group(Delimiter::Parenthesis, std::move(inner)));
  }
}

}  // namespace

TokenStream variant_pattern(const VariantView& v) {
  TokenStream out;
  out.reserve(5);  // `Enum :: Variant (...)`
  pattern_into(v, out);
  return out;
}

TokenStream construct_variant(const VariantView& v, const BindingFn& f) {
  TokenStream out;
  out.reserve(5);  // `Enum :: Variant (...)`
  path_of(v, out);
  const Fields& fields = v.fields();
  if (fields.is_unit()) return out;
  TokenStream inner;
  inner.reserve(4 * v.bindings().size());
  // Runs over dropped bindings too, because a constructor expression must give every field a
  // value. `f` therefore must not assume that the binding's name occurs in a pattern.
  for (const auto& b : v.bindings()) {
    if (fields.is_named()) {
      inner.push(*b.field().ident);
      punct(inner, ':');
    }
    inner.extend(f(b));
    // The tokens from `f` may end in a punct, such as the `?` of `g(x)?`.
    glue(inner);
    punct(inner, ',');
  }
  out.push(TokenTree::group(fields.is_named() ? Delimiter::Brace : Delimiter::Parenthesis, std::move(inner)));
  return out;
}

// An arm is at most `Enum :: Variant (...) => {...}`: eight trees.
constexpr size_t kArmTrees = 8;

// Returns bare arms without the surrounding `match`, which the caller writes.
TokenStream match_bindings(const DeriveShape& s, const BindingFn& f) {
  TokenStream out;
  out.reserve(kArmTrees * s.variants().size());
  for (const auto& v : s.variants()) {
    pattern_into(v, out);
    joint2(out, '=', '>');
    TokenStream body;
    body.reserve(v.bindings().size());
    for (const auto& b : v.bindings()) {
      // Each kept field gets its own block, so names declared in the code for one field cannot
      // collide with those of the next.
      if (b.kept()) body.push(TokenTree::group(Delimiter::Brace, f(b)));
    }
    // An arm whose body is a block needs no comma after it.
    out.push(TokenTree::group(Delimiter::Brace, std::move(body)));
  }
  return out;
}

TokenStream match_variants(const DeriveShape& s, const VariantFn& f) {
  TokenStream out;
  out.reserve(kArmTrees * s.variants().size());
  for (const auto& v : s.variants()) {
    pattern_into(v, out);
    joint2(out, '=', '>');
    // `f` runs once per variant, unit variants included. The pattern binds only kept fields, so
    // the body can use only those.
    out.push(TokenTree::group(Delimiter::Brace, f(v)));
  }
  return out;
}

// ---- implementations ---------------------------------------------------------------

TokenStream wrap_impl(const DeriveShape& s, const TokenStream& trait_path, TokenStream items) {
  const DeriveItem& item = s.item();
  TokenStream body;
  ident(body, "impl");
  // As a whole, `struct S<T> { a: T }` with trait `Tr` and field bounds becomes `const _: () = {
  // impl<T> Tr for S<T> where T: Tr { items } };`.
  auto own = param_ptrs(item.generics.params);
  auto added = param_ptrs(s.added_params());
  impl_params({&own, &added}, body);
  body.extend(trait_path);
  ident(body, "for");
  self_type(item, body);
  std::vector<Pred> preds;
  // The order is the item's own predicates, then those added by the derive, then the inferred
  // bounds.
  if (item.generics.where_clause) push_predicates(item.generics.where_clause->predicates, preds);
  for (const auto& p : s.added_predicates()) preds.push_back({syntax::to_token_stream(p), std::nullopt});
  Mentions(s).bounds(s.bound_mode(), trait_path, preds);
  where_clause(preds, body);
  body.push(TokenTree::group(Delimiter::Brace, std::move(items)));
  return anon_const(std::move(body));
}

namespace {

// One `gen impl Trait for @Self where ... { ... }` of a template. The body stays a single brace
// group and is not parsed.
struct TemplateImpl {
  std::vector<syntax::Attribute> attrs;
  syntax::Generics generics;
  syntax::Path trait_path;
  std::optional<syntax::WhereClause> where;
  TokenTree body;
};

std::vector<TemplateImpl> parse_impl_template(const TokenStream& tpl) {
  return syntax::parse_whole_with(tpl, [](syntax::ParseCursor& c) {
    std::vector<TemplateImpl> out;
    // A template may hold several impls in a row; an empty one gives an empty list and, in the
    // end, a const with an empty block.
    while (!c.at_end()) {
      TemplateImpl t;
      t.attrs = syntax::parse_outer_attrs(c);
      c.expect_keyword("gen");
      c.expect_keyword("impl");
      t.generics = syntax::parse_generics_params(c);
      t.trait_path = syntax::parse_path(c, syntax::PathStyle::Type);
      c.expect_keyword("for");
      // `@Self` is a placeholder: it is only checked and consumed here, and the item's type is
      // written in its place on expansion.
      c.expect_punct1('@');
      c.expect_keyword("Self");
      t.where = syntax::parse_where_clause_opt(c);
      // next() takes whatever tree comes, so the brace group has to be checked for first.
      if (!c.peek_group(Delimiter::Brace)) c.fail("expected curly braces");
      t.body = c.next();
      out.push_back(std::move(t));
    }
    return out;
  });
}

}  // namespace

TokenStream expand_impl_template(const DeriveShape& s, const TokenStream& tpl) {
  std::vector<TemplateImpl> impls;
  try {
    impls = parse_impl_template(tpl);
  } catch (const SpannedError& e) {
    // The template is supplied by the derive, so its syntax errors become an abort with a message
    // and do not leave as a SpannedError, the type used for faults in the item.
    abort_expansion("malformed impl template: " + e.message());
  }
  const DeriveItem& item = s.item();
  auto own = param_ptrs(item.generics.params);
  auto added = param_ptrs(s.added_params());
  // What the fields mention depends on the shape alone, so one scan serves every impl; only the
  // trait path changes between them.
  Mentions mentions(s);
  TokenStream body;
  for (const auto& t : impls) {
    for (const auto& a : t.attrs) to_tokens(a, body);
    ident(body, "impl");
    auto tpl_params = param_ptrs(t.generics.params);
    // The template's own parameters come first: `gen impl<'x> Tr<'x> for @Self` on `S<'a, T>`
    // starts with `impl<'x, 'a, T>`.
    impl_params({&tpl_params, &own, &added}, body);
    TokenStream trait_path = syntax::to_token_stream(t.trait_path);
    body.extend(trait_path);
    ident(body, "for");
    self_type(item, body);
    std::vector<Pred> preds;
    if (t.where) push_predicates(t.where->predicates, preds);
    if (item.generics.where_clause) push_predicates(item.generics.where_clause->predicates, preds);
    for (const auto& p : s.added_predicates()) preds.push_back({syntax::to_token_stream(p), std::nullopt});
    // The bounds use this impl's trait path with its arguments, so `Tr<'x>` yields `T: Tr<'x>`.
    mentions.bounds(s.bound_mode(), trait_path, preds);
    where_clause(preds, body);
    // Copied as written, so an `@Self` inside the body is not replaced.
    body.push(t.body);
  }
  // All the impls of the template share one const block.
  return anon_const(std::move(body));
}

}  // namespace tessoc::shape

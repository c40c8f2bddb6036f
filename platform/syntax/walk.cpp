/*
 * Carries a VisitMut through a syntax tree depth-first, handing out nodes by reference so that
 * overrides can rewrite them in place. The default hooks call the walk functions, and these call
 * the hooks again for the types, paths and expressions they find, so the two recurse through each
 * other. Blocks, patterns, generics and items have no hook and are walked directly. Where a node
 * keeps a mixed list of children, walk_child picks the walk by the child's stored type. An
 * override that does not call the matching walk function ends the descent at that node.
 */
#include "syntax/walk.h"

namespace tessoc::syntax {

namespace {

void walk_children(std::vector<Child>& ch, VisitMut& v) {
  for (auto& c : ch) walk_child(c, v);
}

// Only the expression of the `name = value` form is visited; the attribute's path and the
// arguments of a list form are not.
void walk_attrs(std::vector<Attribute>& attrs, VisitMut& v) {
  for (auto& a : attrs)
    if (a.meta.value) v.visit_expr(**a.meta.value);
}

void walk_qself(QSelf& q, VisitMut& v) {
  v.visit_type(*q.ty);
  if (q.trait_path) v.visit_path(*q.trait_path);
}

// The path goes through the visit_path hook here, unlike the path of a type, which walk_type_path
// walks directly.
void walk_qpath(QPath& q, VisitMut& v) {
  if (q.qself) walk_qself(*q.qself, v);
  v.visit_path(q.path);
}

void walk_angle(AngleBracketedArgs& a, VisitMut& v) {
  for (auto& arg : a.args.items) {
    if (arg.ty) v.visit_type(**arg.ty);
    if (arg.expr) v.visit_expr(**arg.expr);
    // An associated item can carry its own generics, a type, a value or bounds, as in `Item = u8`
    // or `Item: Clone`; each part is tested separately and visited if present.
    if (arg.assoc) {
      AssocItemArg& as = *arg.assoc;
      if (as.generics) walk_angle(**as.generics, v);
      if (as.ty) v.visit_type(**as.ty);
      if (as.value) v.visit_expr(**as.value);
      for (auto& b : as.bounds.items) walk_bound(b, v);
    }
  }
}

// A lifetime parameter matches neither branch and is passed over.
void walk_param(GenericParam& p, VisitMut& v) {
  if (auto* t = p.type()) {
    walk_attrs(t->attrs, v);
    for (auto& b : t->bounds.items) walk_bound(b, v);
    if (t->default_type) v.visit_type(**t->default_type);
  } else if (auto* c = p.const_param()) {
    walk_attrs(c->attrs, v);
    v.visit_type(*c->ty);
    if (c->default_value) v.visit_expr(**c->default_value);
  }
}

void walk_bound_lifetimes(BoundLifetimes& bl, VisitMut& v) {
  for (auto& p : bl.params.items) walk_param(p, v);
}

void walk_return(ReturnType& r, VisitMut& v) {
  if (r.ty) v.visit_type(**r.ty);
}

void walk_block(Block& b, VisitMut& v) {
  walk_attrs(b.inner_attrs, v);
  for (auto& s : b.stmts) walk_children(s.children, v);
}

void walk_signature(Signature& s, VisitMut& v) {
  walk_generics(s.generics, v);
  for (auto& in : s.inputs.items) {
    if (auto* r = in.receiver()) {
      walk_attrs(r->attrs, v);
      if (r->ty) v.visit_type(**r->ty);
    } else if (auto* t = in.typed()) {
      walk_attrs(t->attrs, v);
      walk_pat(*t->pat, v);
      v.visit_type(*t->ty);
    }
  }
  if (s.variadic && s.variadic->pat) walk_pat(*s.variadic->pat->first, v);
  walk_return(s.output, v);
}

// The body is optional, so a bare declaration has just its attributes and signature walked.
void walk_fn(ItemFn& f, VisitMut& v) {
  walk_attrs(f.attrs, v);
  walk_signature(f.sig, v);
  if (f.body) walk_block(**f.body, v);
}

void walk_fields(Fields& f, VisitMut& v) {
  for (auto& fld : f.fields.items) {
    walk_attrs(fld.attrs, v);
    v.visit_type(fld.ty);
    if (fld.default_value) v.visit_expr(**fld.default_value);
  }
}

// A macro's arguments are not walked, only its path: a type named inside `vec![...]` never reaches
// the visitor.
void walk_macro(Macro& m, VisitMut& v) { v.visit_path(m.path); }

// The derive branch walks fields and variants without asking whether the item is a struct, enum or
// union; a list that is empty adds nothing.
void walk_item(Item& it, VisitMut& v) {
  if (auto* d = it.derive_item()) {
    walk_attrs(d->attrs, v);
    walk_generics(d->generics, v);
    walk_fields(d->fields, v);
    for (auto& var : d->variants.items) {
      walk_attrs(var.attrs, v);
      walk_fields(var.fields, v);
      if (var.discriminant) v.visit_expr(**var.discriminant);
    }
  } else if (auto* im = it.impl()) {
    walk_attrs(im->attrs, v);
    walk_generics(im->generics, v);
    if (im->trait_path) v.visit_path(*im->trait_path);
    v.visit_type(im->self_ty);
    for (auto& item : im->items) {
      if (auto* k = item.const_item()) {
        walk_attrs(k->attrs, v);
        walk_generics(k->generics, v);
        v.visit_type(k->ty);
        v.visit_expr(*k->value);
      } else if (auto* f = item.fn()) {
        walk_fn(*f, v);
      } else if (auto* t = item.type()) {
        walk_attrs(t->attrs, v);
        walk_generics(t->generics, v);
        v.visit_type(t->ty);
      } else if (auto* m = item.macro()) {
        walk_macro(m->mac, v);
      }
    }
  } else if (auto* f = it.fn()) {
    walk_fn(*f, v);
  } else if (auto* o = it.other()) {
    walk_children(o->children, v);
  }
}

}  // namespace

// Path types are sent to their own hook, so an override of visit_type_path sees them without
// overriding visit_type.
void VisitMut::visit_type(Type& ty) {
  if (ty.kind == TypeKind::Path)
    visit_type_path(ty);
  else
    walk_type(ty, *this);
}

void VisitMut::visit_type_path(Type& ty) { walk_type_path(ty, *this); }
void VisitMut::visit_path(Path& path) { walk_path(path, *this); }
void VisitMut::visit_expr(Expr& expr) { walk_expr(expr, *this); }

// Starts at the hook rather than at walk_type, so the visitor can replace `ty` itself. Calling
// this from a visit_type override on the same node would recurse without end; walk_type is the one
// to call there.
void walk_type_mut(Type& ty, VisitMut& visitor) { visitor.visit_type(ty); }

void walk_type(Type& ty, VisitMut& v) {
  switch (ty.kind) {
    case TypeKind::Path:
      // Goes straight to the walk and not to visit_type_path, so a visit_type override that
      // continues with walk_type does not trigger that hook for this node, only for path types
      // nested in it.
      walk_type_path(ty, v);
      return;
    case TypeKind::Reference:
    case TypeKind::Ptr:
    case TypeKind::Slice:
    case TypeKind::Paren:
    case TypeKind::Group:
      v.visit_type(**ty.elem);
      return;
    case TypeKind::Array:
      v.visit_type(**ty.elem);
      // An array length is an expression, so `[T; N]` reaches visit_type for `T` and then
      // visit_expr for `N`.
      v.visit_expr(**ty.len);
      return;
    case TypeKind::Tuple:
      for (auto& e : ty.elems.items) v.visit_type(e);
      return;
    case TypeKind::Never:
    case TypeKind::Infer:
      return;
    case TypeKind::BareFn: {
      TypeBareFn& f = **ty.bare_fn;
      if (f.lifetimes) walk_bound_lifetimes(*f.lifetimes, v);
      for (auto& a : f.inputs.items) v.visit_type(*a.ty);
      walk_return(f.output, v);
      return;
    }
    case TypeKind::TraitObject:
    case TypeKind::ImplTrait:
      for (auto& b : ty.bounds.items) walk_bound(b, v);
      return;
    case TypeKind::Macro:
      walk_macro(**ty.mac, v);
      return;
  }
}

// visit_path is not called for the type's own path, which keeps that hook to paths that are not
// types. The trait in `<T as Trait>::Out` still reaches it through walk_qself.
void walk_type_path(Type& ty, VisitMut& v) {
  if (ty.qself) walk_qself(*ty.qself, v);
  walk_path(ty.path, v);
}

void walk_path(Path& path, VisitMut& v) {
  for (auto& seg : path.segments.items) walk_path_arguments(seg.args, v);
}

// Handles both `<A, B>` and the `(A) -> B` form of the Fn traits; a segment without arguments
// passes both tests by.
void walk_path_arguments(PathArguments& args, VisitMut& v) {
  if (auto* a = args.angle()) walk_angle(*a, v);
  if (auto* p = args.paren()) {
    for (auto& t : p->inputs.items) v.visit_type(t);
    walk_return(p->output, v);
  }
}

void walk_expr(Expr& expr, VisitMut& v) { walk_children(expr.children, v); }
void walk_pat(Pat& pat, VisitMut& v) { walk_children(pat.children, v); }

void walk_bound(TypeParamBound& bound, VisitMut& v) {
  // A bound without a trait, such as a lifetime, has nothing to visit.
  if (!bound.trait) return;
  if (bound.trait->lifetimes) walk_bound_lifetimes(*bound.trait->lifetimes, v);
  v.visit_path(bound.trait->path);
}

void walk_generics(Generics& g, VisitMut& v) {
  for (auto& p : g.params.items) walk_param(p, v);
  if (g.where_clause) {
    for (auto& pred : g.where_clause->predicates.items) {
      if (pred.for_lifetimes) walk_bound_lifetimes(*pred.for_lifetimes, v);
      // A predicate may lack a bounded type, so it is tested before it is dereferenced.
      if (pred.bounded_ty) v.visit_type(**pred.bounded_ty);
      for (auto& b : pred.bounds.items) walk_bound(b, v);
    }
  }
}

void walk_child(Child& child, VisitMut& v) {
  std::visit(
      [&](auto& x) {
        using V = std::decay_t<decltype(x)>;
        // Tokens are leaves. The empty branch is needed because the visitor lambda has to accept
        // every alternative of the variant.
        if constexpr (std::is_same_v<V, TokenTree>) {
        } else if constexpr (std::is_same_v<V, Box<CstGroup>>) {
          walk_children(x->children, v);
        } else if constexpr (std::is_same_v<V, Box<Expr>>) {
          v.visit_expr(*x);
        } else if constexpr (std::is_same_v<V, Box<Pat>>) {
          walk_pat(*x, v);
        } else if constexpr (std::is_same_v<V, Box<Type>>) {
          v.visit_type(*x);
        } else if constexpr (std::is_same_v<V, Box<QPath>>) {
          walk_qpath(*x, v);
        } else if constexpr (std::is_same_v<V, Box<Block>>) {
          walk_block(*x, v);
        } else if constexpr (std::is_same_v<V, Box<Item>>) {
          walk_item(*x, v);
        } else if constexpr (std::is_same_v<V, Box<Attribute>>) {
          if (x->meta.value) v.visit_expr(**x->meta.value);
        } else if constexpr (std::is_same_v<V, Box<AngleBracketedArgs>>) {
          walk_angle(*x, v);
        } else if constexpr (std::is_same_v<V, Box<Generics>>) {
          walk_generics(*x, v);
        } else if constexpr (std::is_same_v<V, Box<WhereClause>>) {
          // walk_generics takes a whole Generics, so the clause is moved into a temporary one and
          // moved back after the walk. Without the move back, the rewritten predicates would be
          // lost with the temporary.
          Generics g;
          g.where_clause = std::move(*x);
          walk_generics(g, v);
          *x = std::move(*g.where_clause);
        } else if constexpr (std::is_same_v<V, Box<TypeParamBound>>) {
          walk_bound(*x, v);
        } else if constexpr (std::is_same_v<V, Box<BoundLifetimes>>) {
          walk_bound_lifetimes(*x, v);
        } else if constexpr (std::is_same_v<V, Box<Macro>>) {
          walk_macro(*x, v);
        } else if constexpr (std::is_same_v<V, Box<Stmt>>) {
          walk_children(x->children, v);
        } else if constexpr (std::is_same_v<V, Box<Visibility>>) {
          if (x->path) v.visit_path(*x->path);
        } else if constexpr (std::is_same_v<V, Box<Lifetime>>) {
        }
      },
      child.v);
}

}  // namespace tessoc::syntax

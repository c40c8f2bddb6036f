// The mutable syntax-tree walker: reaches every type nested in a node.
#pragma once

#include "syntax/ast.h"

namespace tessoc::syntax {

// Override the hooks you need; each default only walks on into the node's
// children (call the walk_* function of the same node from an override to
// keep walking after a rewrite).
class VisitMut {
 public:
  virtual ~VisitMut() = default;
  // Every type. Default: a path type goes to visit_type_path, any other
  // type walks into its parts.
  virtual void visit_type(Type& ty);
  // A type written as a path (`ty.kind == TypeKind::Path`): its qualified
  // self `ty.qself` and its path `ty.path`.
  virtual void visit_type_path(Type& ty);
  // A path that is not a type: the trait of a bound, a qualified self's
  // trait, a path in an expression or pattern. Default: its generic
  // arguments.
  virtual void visit_path(Path& path);
  virtual void visit_expr(Expr& expr);
};

// Depth-first from `ty`: calls visitor.visit_type(ty).
void walk_type_mut(Type& ty, VisitMut& visitor);

// The default walks, for overrides that rewrite and then go on.
void walk_type(Type& ty, VisitMut& v);         // the parts of any type
void walk_type_path(Type& ty, VisitMut& v);    // qself, then the arguments of every segment
void walk_path(Path& path, VisitMut& v);       // the arguments of every segment
void walk_path_arguments(PathArguments& args, VisitMut& v);
void walk_expr(Expr& expr, VisitMut& v);
void walk_pat(Pat& pat, VisitMut& v);
void walk_bound(TypeParamBound& bound, VisitMut& v);
void walk_generics(Generics& g, VisitMut& v);  // parameters and where clause
void walk_child(Child& child, VisitMut& v);

}  // namespace tessoc::syntax

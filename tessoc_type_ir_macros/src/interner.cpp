#include "interner.h"

#include "syntax/syntax.h"

namespace tessoc::type_ir_macros {

namespace {

// Only a type parameter counts: a lifetime `'I` or a `const I` leaves the
// name free for the added one.
bool has_type_param_i(const syntax::Generics& generics) {
  for (const syntax::GenericParam& p : generics.params) {
    if (p.is_type() && p.type()->ident.is_keyword("I")) return true;
  }
  return false;
}

}  // namespace

void add_interner_param(shape::DeriveShape& shape) {
  static const syntax::GenericParam kParam = syntax::parse_template<syntax::GenericParam>("I");
  if (has_type_param_i(shape::shape_item(shape).generics)) return;
  shape::add_impl_param(shape, kParam);
}

void add_interner_predicate(shape::DeriveShape& shape) {
  static const syntax::WherePredicate kPredicate = syntax::parse_template<syntax::WherePredicate>("I: Interner");
  shape::add_impl_predicate(shape, kPredicate);
}

}  // namespace tessoc::type_ir_macros

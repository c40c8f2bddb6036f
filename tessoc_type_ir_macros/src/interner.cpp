#include "interner.h"

#include <string>
#include <unordered_set>

#include "tokens/template.h"

namespace tessoc::type_ir_macros {

namespace {

const TokenTemplate kParam("#name");
const TokenTemplate kPredicate("#name: Interner");

using Names = std::unordered_set<std::string>;

// Every identifier of `ts` that can start a path: not a segment after `::`,
// nor the name of a lifetime.
void collect_path_starts(const TokenStream& ts, Names& out) {
  const TokenTree* before = nullptr;  // the two tokens before this one
  const TokenTree* prev = nullptr;
  for (const TokenTree& t : ts) {
    if (t.is_group()) {
      collect_path_starts(t.stream(), out);
    } else if (t.is_ident()) {
      const bool after_path_sep = prev && prev->is_punct(':') && before && before->is_punct(':') &&
                                  before->spacing() == Spacing::Joint;
      const bool lifetime = prev && prev->is_punct('\'') && prev->spacing() == Spacing::Joint;
      if (!after_path_sep && !lifetime) out.emplace(t.ident_text());
    }
    before = prev;
    prev = &t;
  }
}

// The names that an added parameter must not take. Parameter defaults are
// left out: the impl does not keep them.
Names used_names(const syntax::DeriveItem& item) {
  Names names;
  TokenStream scratch;
  auto scan = [&](const auto& node) {
    scratch = TokenStream();
    syntax::to_tokens(node, scratch);
    collect_path_starts(scratch, names);
  };
  for (const syntax::GenericParam& p : item.generics.params) {
    if (p.is_lifetime()) continue;
    names.emplace(p.name().ident_text());
    if (const syntax::TypeParam* t = p.type()) scan(t->bounds);
  }
  if (item.generics.where_clause) scan(*item.generics.where_clause);
  auto scan_fields = [&](const syntax::Fields& fields) {
    for (const syntax::Field& f : fields.fields) scan(f.ty);
  };
  if (item.is_enum()) {
    for (const syntax::Variant& v : item.variants) scan_fields(v.fields);
  } else {
    scan_fields(item.fields);
  }
  return names;
}

}  // namespace

bool is_interner_name(const TokenTree& ident) { return ident.ident_text() == "I"; }

bool has_interner_param(const syntax::DeriveItem& item) {
  for (const syntax::GenericParam& p : item.generics.params) {
    if (p.is_type() && is_interner_name(p.type()->ident)) return true;
  }
  return false;
}

TokenTree fresh_param_name(const syntax::DeriveItem& item, std::string_view base) {
  const Names used = used_names(item);
  std::string name(base);
  for (size_t n = 1; used.count(name); ++n) name = std::string(base) + std::to_string(n);
  return TokenTree::ident(name);
}

TokenTree add_interner_param(shape::DeriveShape& shape) {
  const syntax::DeriveItem& item = shape::shape_item(shape);
  if (has_interner_param(item)) return TokenTree::ident("I");
  TokenTree name = fresh_param_name(item, "I");
  shape::add_impl_param(shape, syntax::parse_template<syntax::GenericParam>(kParam, {{"name", name}}));
  return name;
}

void add_interner_predicate(shape::DeriveShape& shape, const TokenTree& interner) {
  shape::add_impl_predicate(shape, syntax::parse_template<syntax::WherePredicate>(kPredicate, {{"name", interner}}));
}

}  // namespace tessoc::type_ir_macros

/*
 * Gives the traversal derives their shared handling of the `'tcx` impl lifetime and of `visitable`
 * field attributes. The readers look at the field behind a binding and never change the shape,
 * whereas `add_tcx_unless_declared` does, so it has to run before the impl is wrapped.
 */
#include "traversal_common.h"

#include "syntax/syntax.h"

namespace tessoc::macros {

void add_tcx_unless_declared(shape::DeriveShape& s) {
  static const syntax::GenericParam kTcx = syntax::parse_template<syntax::GenericParam>("'tcx");
  for (const auto& param : shape::shape_item(s).generics.params) {
    if (const auto* l = param.lifetime(); l && l->lifetime.name() == "tcx") return;
  }
  shape::add_impl_param(s, kTcx);
}

bool visitable_flag(const shape::FieldBinding& binding, std::string_view key) {
  return has_ignore_attr(shape::binding_field(binding).attrs, "visitable", key);
}

std::optional<TokenStream> visitable_value(const shape::FieldBinding& binding, std::string_view key) {
  std::optional<TokenStream> value;
  for (const auto& attr : shape::binding_field(binding).attrs) {
    if (!syntax::path_equals(syntax::attr_path(attr), "visitable")) continue;
    // The `try` sits inside the loop, so an error in one attribute does not keep later `visitable`
    // attributes from being read.
    try {
      syntax::walk_attr_args(attr, [&](const syntax::Path& path, syntax::ParseCursor& c) {
        if (!syntax::path_equals(path, key)) return;
        syntax::ParseCursor& v = syntax::take_arg_value(c);
        // The value takes the rest of the list, later items included.
        TokenStream rest;
        // For `#[visitable(extra = a, b)]` the value is `a, b`; `b` is not seen as a separate key.
        rest.reserve(v.stream().size() - v.position());
        while (!v.at_end()) rest.push(v.next());
        value = std::move(rest);
      });
    } catch (const SpannedError&) {
      // Lenient as above; a value taken before the error stays.
    }
  }
  return value;
}

}  // namespace tessoc::macros

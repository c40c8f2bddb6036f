// Flags that derives read from their helper attributes on a field:
//
//   if (shape::has_ignore_attr(shape::binding_field(b).attrs, "type_visitable", "ignore")) ...
#pragma once

#include <string_view>
#include <vector>

#include "syntax/ast.h"

namespace tessoc::shape {

// Whether some attribute whose path is exactly `name` lists an item whose
// path is exactly `key`: `#[type_visitable(ignore)]`. Read leniently: a list
// item that goes on after its path ends the walk of that attribute, and an
// attribute without a list is not read; no error is ever reported, and a mark
// seen before the walk ended stays. Several attributes accumulate.
bool has_ignore_attr(const std::vector<syntax::Attribute>& attrs, std::string_view name, std::string_view key);

}  // namespace tessoc::shape

#include "attr_flags.h"

#include "syntax/syntax.h"
#include "tokens/error.h"

namespace tessoc::shape {

bool has_ignore_attr(const std::vector<syntax::Attribute>& attrs, std::string_view name, std::string_view key) {
  for (const syntax::Attribute& attr : attrs) {
    if (!syntax::path_equals(syntax::attr_path(attr), name)) continue;
    bool found = false;
    try {
      syntax::walk_attr_args(attr, [&](const syntax::Path& item, syntax::ParseCursor&) {
        if (syntax::path_equals(item, key)) found = true;
      });
    } catch (const SpannedError&) {
      // Helper attributes are lenient: the walk just ends here, and the
      // items read before the fault still count.
    }
    if (found) return true;
  }
  return false;
}

}  // namespace tessoc::shape

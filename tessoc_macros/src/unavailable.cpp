// Temporary definitions of the generating functions that are not written
// yet: each fails the invocation saying so. When you add a real definition
// in its own file, delete its line here (a duplicate fails the link).
#include "current_version.h"
#include "diagnostics/diagnostics.h"
#include "extension.h"
#include "lift.h"
#include "print_attribute.h"
#include "query.h"
#include "symbols.h"
#include "type_foldable.h"
#include "type_visitable.h"
#include "visitable.h"

namespace tessoc::macros {

namespace {
[[noreturn, maybe_unused]] void unavailable(const char* name) {
  abort_expansion(std::string("`") + name + "` is not available yet");
}
}  // namespace

}  // namespace tessoc::macros

// Built in a later round.
namespace tessoc::macros::diagnostics {
}  // namespace tessoc::macros::diagnostics

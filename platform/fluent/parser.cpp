#include "fluent/fluent.h"

namespace tessoc::fluent {

// Not implemented yet: everything parses to an empty resource.
ParseResult parse_fluent_resource(std::string_view) { return {}; }

std::string ParseError::display() const { return {}; }
std::string StringLiteral::unescaped() const { return value; }
ByteSpan Expression::span() const { return {}; }

}  // namespace tessoc::fluent

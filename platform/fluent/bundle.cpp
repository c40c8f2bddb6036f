#include "fluent/fluent.h"

namespace tessoc::fluent {

// Not implemented yet.
std::vector<BundleError> Bundle::add_resource(const Resource&) { return {}; }
const Message* Bundle::get_message(std::string_view) const { return nullptr; }
const Term* Bundle::get_term(std::string_view) const { return nullptr; }
std::string Bundle::format_pattern(const Pattern&, const FormatArgs*, std::vector<FormatError>&) const {
  return {};
}
const Attribute* find_attribute(const Message&, std::string_view) { return nullptr; }
const Attribute* find_attribute(const Term&, std::string_view) { return nullptr; }
FormatValue FormatValue::from_string(std::string s) { return {Kind::String, std::move(s), 0}; }
FormatValue FormatValue::from_number(double n) { return {Kind::Number, std::to_string(n), n}; }
FormatValue FormatValue::from_literal(std::string_view s) { return {Kind::Number, std::string(s), 0}; }

}  // namespace tessoc::fluent

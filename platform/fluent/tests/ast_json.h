// Syntax tree to the JSON form of the reference fixtures.
#pragma once

#include "fluent/fluent.h"
#include "json.h"

namespace fluent_test {

// The reference form: every node typed, comments as one text, Junk without
// annotations (the fixtures carry none).
Json to_json(const tessoc::fluent::Resource& resource);

// The form of the real-world fixtures, derived from the reference form:
// no `type` on resources, identifiers (variant keys excepted), patterns,
// attributes, select expressions and attached comments; comment text split
// into lines; each line of pattern text its own element.
Json to_bench_form(const Json& reference);

}  // namespace fluent_test

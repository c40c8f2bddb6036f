// The Fluent resource parser on raw bytes, then a bundle formatting every
// message and attribute of what parsed.
//
// What must hold: parsing accepts anything and every error and entry span
// lies in the text (an error at its end, one byte past it); formatting ends (reference cycles and deep nesting are
// reported, not followed) for any resource.
#include <string>
#include <variant>
#include <vector>

#include "common.h"
#include "fluent/fluent.h"

using namespace tessoc;
using namespace tessoc::fluent;

namespace {

bool in_text(ByteSpan s, size_t size) { return s.start <= s.end && s.end <= size; }
// A fault at the end of the text marks the one byte past it.
bool error_in_text(ByteSpan s, size_t size) { return s.start <= s.end && s.end <= size + 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Reference chains and nested placeables thousands long.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string chain;
  for (int i = 0; i < 5000; ++i) chain += "m" + std::to_string(i) + " = { m" + std::to_string(i + 1) + " }\n";
  chain += "m5000 = { m0 }\n";
  std::string nested = "deep = " + std::string(5000, '{') + "$x" + std::string(5000, '}') + "\n";
  std::string select = "sel = ";
  for (int i = 0; i < 3000; ++i) select += "{ $n ->\n *[other] ";
  for (int i = 0; i < 3000; ++i) select += "}\n";
  for (const std::string& s : {chain, nested, select}) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseResult parsed = parse_fluent_resource(fuzz::as_text(data, size));
  for (const ParseError& e : parsed.errors) FUZZ_CHECK(error_in_text(e.span, size), e.display());
  Bundle bundle("en-US");
  (void)bundle.add_resource(parsed.resource);
  FormatArgs args{{"n", FormatValue::from_number(1)}, {"x", FormatValue::from_string("x")}};
  std::vector<FormatError> errors;
  for (const Entry& entry : parsed.resource.body) {
    const Message* m = std::get_if<Message>(&entry);
    if (!m) continue;
    FUZZ_CHECK(in_text(m->span, size));
    if (m->value) (void)bundle.format_pattern(*m->value, &args, errors);
    for (const Attribute& a : m->attributes) (void)bundle.format_pattern(a.value, nullptr, errors);
  }
  return 0;
}

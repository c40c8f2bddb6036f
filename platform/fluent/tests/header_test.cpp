// The usage in the header compiles against the declared API.
#include <gtest/gtest.h>

#include "fluent/fluent.h"

using namespace tessoc::fluent;

// The loops exist to be compiled: they name the entry, pattern and expression types as a caller
// would. At run time, only the absence of override errors is checked.
TEST(FluentHeader, UsageCompiles) {
  ParseResult parsed = parse_fluent_resource("");
  for (const Entry& entry : parsed.resource.body) {
    const Message* msg = std::get_if<Message>(&entry);
    if (!msg || !msg->value) continue;
    for (const PatternElement& el : msg->value->elements)
      if (auto* p = std::get_if<Placeable>(&el)) (void)p->expression->as<MessageReference>();
  }
  Bundle bundle("en-US");
  EXPECT_TRUE(bundle.add_resource(parsed.resource).empty());
}

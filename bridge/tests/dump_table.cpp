// Prints a plug-in's registration table, one entry a line, as the bridge
// crates declare it: `KIND NAME HELPER...`.
#include <cstdio>
#include <string>

#include "plugin/loader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dump_table PLUGIN.so\n");
    return 2;
  }
  std::string error;
  auto plugin = tessoc::plugin::Plugin::load(argv[1], error);
  if (!plugin) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const auto& m : plugin->macros()) {
    const char* kind = m.kind == tessoc::plugin::MacroKind::Derive      ? "derive"
                       : m.kind == tessoc::plugin::MacroKind::Attribute ? "attribute"
                                                                        : "function";
    std::printf("%s %s", kind, m.name.c_str());
    for (const auto& h : m.helpers) std::printf(" %s", h.c_str());
    std::printf("\n");
  }
  return 0;
}

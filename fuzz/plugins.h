// The plug-ins under test, loaded once through the host's loader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/loader.h"

namespace tessoc::fuzz {

struct LoadedMacro {
  const plugin::Plugin* plugin;
  const plugin::MacroInfo* macro;
};

struct Loaded {
  std::vector<std::unique_ptr<plugin::Plugin>> plugins;
  std::vector<LoadedMacro> macros;  // every entry of every table, in load order
};

// `paths` is a `|`-separated list of shared libraries; TESSOC_FUZZ_ONLY, if
// set, keeps only the plug-ins whose crate name it lists (`,`-separated).
inline const Loaded& loaded(std::string_view paths) {
  static const Loaded* all = [&] {
    auto* l = new Loaded;
    const char* only = std::getenv("TESSOC_FUZZ_ONLY");
    std::string keep = only ? "," + std::string(only) + "," : "";
    size_t pos = 0;
    while (pos <= paths.size()) {
      size_t end = paths.find('|', pos);
      if (end == std::string_view::npos) end = paths.size();
      std::string path(paths.substr(pos, end - pos));
      pos = end + 1;
      if (path.empty()) continue;
      if (!keep.empty() && keep.find("," + plugin::crate_name_from_path(path) + ",") == std::string::npos) continue;
      std::string error;
      auto p = plugin::Plugin::load(path, error);
      if (!p) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
        std::abort();
      }
      l->plugins.push_back(std::move(p));
    }
    for (const auto& p : l->plugins) {
      for (const plugin::MacroInfo& m : p->macros()) l->macros.push_back({p.get(), &m});
    }
    if (l->macros.empty()) {
      std::fprintf(stderr, "no macro to fuzz\n");
      std::abort();
    }
    return l;
  }();
  return *all;
}

// The entry a name selects: the one of that name, else one picked by a hash
// of the name, so that every mutation still reaches some entry.
inline const LoadedMacro& pick(const Loaded& l, std::string_view name) {
  for (const LoadedMacro& m : l.macros) {
    if (m.macro->name == name) return m;
  }
  size_t h = 0;
  for (char c : name) h = h * 31 + static_cast<unsigned char>(c);
  return l.macros[h % l.macros.size()];
}

}  // namespace tessoc::fuzz

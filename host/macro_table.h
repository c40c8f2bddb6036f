// The macros the host knows: those of the loaded plug-ins, by name, and
// the names the file imports them under.
#pragma once

#include <bitset>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/token_scan.h"
#include "plugin/loader.h"
#include "tokens/token.h"

namespace tessoc::host {

class MacroTable {
 public:
  // Registers the plug-in's macros; a name already registered keeps its
  // first owner.
  void add_plugin(std::unique_ptr<plugin::Plugin> plugin);
  // Every `use` of a plug-in crate in the file, at any depth, that imports
  // one of its macros under another name (`use c::{A as B, d::{E as F}}`)
  // makes that name one of the macro's too.
  void add_imports(const TokenStream& file);

  const plugin::MacroInfo* derive(std::string_view name) const { return find(derives_, name); }
  const plugin::MacroInfo* attribute(std::string_view name) const { return find(attributes_, name); }
  const plugin::MacroInfo* function(std::string_view name) const { return find(functions_, name); }
  bool is_plugin_crate(std::string_view name) const { return maybe_ours(name) && crates_.count(name) > 0; }
  // The path at `p` (`c`, `::c`) of a `use` or `extern crate`: the index of
  // its first segment when that names a plug-in crate.
  std::optional<size_t> plugin_crate_at(const TokenStream& s, size_t p, size_t end) const {
    if (is_path_sep(s, p, end)) p += 2;
    if (p < end && s[p].is_ident() && is_plugin_crate(s[p].ident_text())) return p;
    return std::nullopt;
  }
  // False for nearly every name that is not one of ours, without hashing it.
  bool maybe_ours(std::string_view name) const { return !name.empty() && keys_.test(key(name)); }

 private:
  using Table = std::unordered_map<std::string_view, const plugin::MacroInfo*>;
  static const plugin::MacroInfo* find(const Table& t, std::string_view name);
  // First character and length of a non-empty name, for the quick filter.
  static size_t key(std::string_view name) {
    return (static_cast<unsigned char>(name[0]) & 127u) * 32 + std::min<size_t>(name.size(), 31);
  }
  void add_name(const plugin::MacroInfo& m, std::string_view name);
  void read_use_tree(const plugin::Plugin& crate, const TokenStream& s, size_t& i, size_t end, int depth);

  std::vector<std::unique_ptr<plugin::Plugin>> plugins_;
  // Keyed by views of the plug-ins' own strings (they outlive these tables)
  // or of `aliases_`, so that looking up a token's text builds no string.
  Table derives_, attributes_, functions_;
  std::unordered_set<std::string_view> crates_;
  std::deque<std::string> aliases_;
  std::bitset<128 * 32> keys_;  // key() of every name above
};

}  // namespace tessoc::host

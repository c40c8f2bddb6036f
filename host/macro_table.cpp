#include "host/macro_table.h"

#include "host/token_scan.h"

namespace tessoc::host {

using plugin::MacroInfo;
using plugin::MacroKind;

const MacroInfo* MacroTable::find(const Table& t, std::string_view name) {
  auto it = t.find(name);
  return it == t.end() ? nullptr : it->second;
}

void MacroTable::add_name(const MacroInfo& m, std::string_view name) {
  Table& table = m.kind == MacroKind::Derive ? derives_ : m.kind == MacroKind::Attribute ? attributes_ : functions_;
  table.emplace(name, &m);
  if (!name.empty()) keys_.set(key(name));
}

void MacroTable::add_plugin(std::unique_ptr<plugin::Plugin> p) {
  // The plug-in owns its strings, so the views stay valid.
  crates_.insert(p->crate_name());
  if (!p->crate_name().empty()) keys_.set(key(p->crate_name()));
  for (const MacroInfo& m : p->macros()) add_name(m, m.name);
  plugins_.push_back(std::move(p));
}

void MacroTable::add_imports(const TokenStream& file) {
  std::vector<const TokenStream*> todo{&file};
  while (!todo.empty()) {
    const TokenStream& s = *todo.back();
    todo.pop_back();
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
      if (s[i].is_group()) {
        todo.push_back(&s[i].stream());
        continue;
      }
      if (!s[i].is_keyword("use")) continue;
      std::optional<size_t> crate = plugin_crate_at(s, i + 1, n);
      if (!crate || !is_path_sep(s, *crate + 1, n)) continue;
      const size_t p = *crate;
      for (const auto& plugin : plugins_) {
        if (plugin->crate_name() != s[p].ident_text()) continue;
        size_t q = p + 3;
        read_use_tree(*plugin, s, q, n, 0);
        i = q > i ? q - 1 : i;
        break;
      }
    }
  }
}

// One use tree after `crate::`, up to the `,`, `;` or end that closes it:
// `Name`, `Name as Other`, `a::b::Name as Other`, `{tree, ...}`, `*`.
// Only renames add names: a plain import's name is the macro's own.
void MacroTable::read_use_tree(const plugin::Plugin& crate, const TokenStream& s, size_t& i, size_t end,
                               int depth) {
  while (i < end && s[i].is_ident() && is_path_sep(s, i + 1, end)) i += 3;
  if (i >= end) return;
  if (s[i].is_group(Delimiter::Brace)) {
    const TokenStream& g = s[i].stream();
    size_t k = 0;
    // Deeper groups than any real import are left alone.
    while (depth < 64 && k < g.size()) {
      size_t before = k;
      read_use_tree(crate, g, k, g.size(), depth + 1);
      k = comma_at(g, k, g.size());
      if (k < g.size()) ++k;
      if (k == before) break;
    }
    ++i;
    return;
  }
  if (!s[i].is_ident()) return;
  std::string_view name = s[i].ident_text();
  ++i;
  if (!(i + 1 < end && s[i].is_keyword("as") && s[i + 1].is_ident())) return;
  std::string_view alias = s[i + 1].ident_text();
  i += 2;
  if (alias == "_" || alias == name) return;
  for (const MacroInfo& m : crate.macros()) {
    if (m.name != name) continue;
    aliases_.emplace_back(alias);
    add_name(m, aliases_.back());
  }
}

}  // namespace tessoc::host

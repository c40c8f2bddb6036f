// Token-level expansion of a Rust source file with the macros of loaded
// plug-ins.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/report.h"
#include "plugin/loader.h"
#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc::host {

// Nested expansions beyond this are an error, as in the compiler.
inline constexpr int kRecursionLimit = 128;
// Group nesting plus expansion nesting that the walk accepts.
inline constexpr int kMaxWalkDepth = 4096 + 4 * kRecursionLimit;

enum class ItemKind { Struct, Enum, Union, Fn, Impl, Trait, Mod, ExternBlock, ExternCrate, Use, Const, Static, Type, MacroRules, MacroCall };

// An item found by its leading keywords, as indices into its stream.
struct ItemInfo {
  ItemKind kind;
  size_t start;    // first token after the attributes
  size_t keyword;  // the item's keyword (for `extern crate`, `crate`)
  size_t end;
  size_t body = SIZE_MAX;  // the body group, if any
};

// The item starting at `j`, if the tokens there start one.
std::optional<ItemInfo> item_at(const TokenStream& in, size_t j, size_t end);

struct EnvRead {
  std::string name;
  std::optional<std::string> value;  // raw bytes; none when not set
};

class Expander {
 public:
  Expander(SourceMap& sources, Reporter& reporter) : sources_(sources), reporter_(reporter) {}

  // Registers the plug-in's macros; a name already registered keeps its
  // first owner.
  void add_plugin(std::unique_ptr<plugin::Plugin> plugin);
  void set_env(std::string name, std::string value) { env_overrides_[std::move(name)] = std::move(value); }
  // Every call adds its phase times here once set (--time-phases).
  void time_phases(plugin::CallTimes* times) { times_ = times; }

  // Expands every registered macro in the file's tokens, then reports the
  // compile_error! invocations left in the result.
  TokenStream expand_file(const TokenStream& tokens);
  // The same, handing the result to `sink` in pieces, in order, so that the
  // whole expanded file is never held at once. A piece ends after a
  // top-level `;` or brace group and the next one starts with `#` or an
  // identifier, so the print_pretty texts of the pieces joined by newlines
  // are the text of the whole.
  using PieceSink = std::function<void(const TokenStream&)>;
  void expand_file(const TokenStream& tokens, const PieceSink& sink);
  // Top-level trees gathered before a piece goes out (tests use small ones).
  void set_piece_trees(size_t trees) { piece_trees_ = trees; }

  const std::vector<EnvRead>& env_reads() const { return env_reads_; }
  const std::vector<std::string>& tracked_paths() const { return tracked_paths_; }

  // Used by the call services of one invocation.
  std::optional<std::string> read_env(std::string_view name);
  void track_path(std::string_view path);
  void emit(const plugin::Diagnostic& d) { reporter_.report(d); }
  const SourceMap& sources() const { return sources_; }

 private:
  // Items: module-like bodies; Block: function bodies and other braces;
  // Expr: inside parentheses and brackets, where nothing is a statement.
  enum class Mode { Items, Block, Expr };
  struct Ctx {
    Mode mode;
    int depth;       // walk recursion
    int expansions;  // macros expanded on the way here
  };
  static Mode group_mode(const TokenTree& g) { return g.is_group(Delimiter::Brace) ? Mode::Block : Mode::Expr; }
  struct AttrsOutcome {
    size_t next;
  };
  class Services;

  // Walks in[begin, end): `start` when it begins an item or statement;
  // the group at index `body` is walked in `body_mode`.
  void walk(const TokenStream& in, size_t begin, size_t end, Ctx ctx, TokenStream& out, bool start,
            size_t body = SIZE_MAX, Mode body_mode = Mode::Block);
  TokenStream walk_all(const TokenStream& in, Ctx ctx);
  TokenTree walk_group(const TokenTree& group, Ctx ctx, Mode mode);
  AttrsOutcome at_attrs(const TokenStream& in, size_t i, size_t end, Ctx ctx, TokenStream& out);
  bool try_invocation(const TokenStream& in, size_t begin, size_t& i, size_t end, Ctx ctx, bool at_start,
                      TokenStream& out);
  bool has_registered_derive(const TokenTree& bracket) const;
  // The bracket of `#[...]` names an attribute macro or holds a derive of ours.
  bool names_macro_attr(const TokenTree& bracket) const;
  // False only when no token within `levels` groups of `s` names a macro or
  // plug-in crate and nothing lies deeper: the walk would leave `s` as it is.
  // Sets `compile_error` when it meets that identifier on the way.
  bool may_expand(const TokenStream& s, int levels, bool& compile_error) const;
  // First character and length of a non-empty name, for a quick filter.
  static size_t name_key(std::string_view name) {
    return (static_cast<unsigned char>(name[0]) & 127u) * 32 + std::min<size_t>(name.size(), 31);
  }
  // False for nearly every name that is not one of ours, without hashing it.
  bool maybe_ours(std::string_view name) const { return !name.empty() && name_keys_.test(name_key(name)); }
  // The macro's output, walked for further expansions.
  TokenStream walk_output(TokenStream output, Ctx ctx);

  void expand_attribute(const TokenStream& in, size_t attrs_begin, size_t attrs_end, size_t attr_index,
                        const ItemInfo& item, Ctx ctx, TokenStream& out);
  void expand_derives(const TokenStream& in, size_t attrs_begin, size_t attrs_end, const ItemInfo& item, Ctx ctx,
                      TokenStream& out);
  std::optional<TokenStream> call(const plugin::MacroInfo& macro, Span site, std::span<const TokenStream> inputs,
                                  Ctx ctx);
  // The same with inputs the caller encoded: the item of a derive list is
  // encoded once for all its derives.
  std::optional<TokenStream> call(const plugin::MacroInfo& macro, Span site,
                                  std::span<const plugin::EncodedStream> inputs, Ctx ctx);
  template <class Input>
  std::optional<TokenStream> call_with(const plugin::MacroInfo& macro, Span site, std::span<const Input> inputs,
                                       Ctx ctx);
  bool enter(Ctx ctx, Span site, const plugin::MacroInfo& macro);

  void report_error(Span span, std::string message, std::vector<std::string> helps = {});
  // Collects the compile_error! invocations of the output, reported once
  // the whole file is expanded.
  void find_compile_errors(const TokenStream& stream, int depth);
  void report_compile_errors();
  // Hands the pieces of `out` that are complete to the sink (see expand_file).
  void flush_pieces(TokenStream& out);
  bool is_plugin_import(const TokenStream& in, const ItemInfo& item) const;

  SourceMap& sources_;
  Reporter& reporter_;
  std::vector<std::unique_ptr<plugin::Plugin>> plugins_;
  // Keyed by views of the plug-ins' own strings (they outlive these tables),
  // so that looking up a token's text builds no string.
  using MacroTable = std::unordered_map<std::string_view, const plugin::MacroInfo*>;
  MacroTable derives_, attributes_, functions_;
  std::unordered_set<std::string_view> plugin_crates_;
  std::bitset<128 * 32> name_keys_;  // name_key of every name above, a quick filter
  std::map<std::string, std::string> env_overrides_;
  std::vector<EnvRead> env_reads_;
  std::set<std::string> env_seen_;
  std::vector<std::string> tracked_paths_;
  std::set<std::string> paths_seen_;
  // Set when an expansion chain hit the recursion limit: the rest of that
  // top-level invocation's expansion is abandoned.
  bool abandon_ = false;
  uint64_t edits_ = 0;  // bumped by every change, so unchanged groups are kept as they are
  bool too_deep_reported_ = false;
  plugin::CallTimes* times_ = nullptr;
  std::vector<std::pair<Span, std::string>> compile_errors_;
  // False while no token that reached the output can be a compile_error!.
  bool compile_error_possible_ = true;
  // While expand_file streams: the sink, the file's tokens, and in the
  // output being built the first position not yet checked for a piece's
  // end and the last end found.
  const PieceSink* sink_ = nullptr;
  const TokenStream* sink_input_ = nullptr;
  size_t piece_trees_ = 4096;
  size_t piece_checked_ = 1;
  size_t piece_end_ = 0;
};

}  // namespace tessoc::host

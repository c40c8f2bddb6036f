// Token-level expansion of a Rust source file with the macros of loaded
// plug-ins.
//
// The walk (expand.cpp) goes through the file's tokens once, in order,
// copying what is not ours. At the start of an item or statement it asks
// items.h where the item ends; an attribute naming one of our attribute
// macros, or a derive list naming one of our derives, hands the item (its
// configuration evaluated first, cfg.h) to the macro, and `name!(...)` of
// one of our function-like macros hands it the arguments. Each output is
// walked again for further expansions (outputs.cpp), and the compile
// errors our outputs hold are reported once the file is done. The macro
// table (macro_table.h) knows the names, including those the file's
// imports give.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/cfg.h"
#include "host/items.h"
#include "host/macro_table.h"
#include "host/report.h"
#include "plugin/loader.h"
#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc::host {

// Nested expansions beyond this are an error, as in the compiler.
inline constexpr int kRecursionLimit = 128;
// Group nesting plus expansion nesting that the walk accepts.
inline constexpr int kMaxWalkDepth = 4096 + 4 * kRecursionLimit;

struct EnvRead {
  std::string name;
  std::optional<std::string> value;  // raw bytes; none when not set
};

class Expander {
 public:
  Expander(SourceMap& sources, Reporter& reporter) : sources_(sources), reporter_(reporter) {}

  // Registers the plug-in's macros; a name already registered keeps its
  // first owner.
  void add_plugin(std::unique_ptr<plugin::Plugin> plugin) { macros_.add_plugin(std::move(plugin)); }
  void set_env(std::string name, std::string value) { env_overrides_[std::move(name)] = std::move(value); }
  // `--cfg NAME` (no value) or `--cfg NAME="VALUE"`.
  void add_cfg(std::string name, std::optional<std::string> value) { cfg_.add(std::move(name), std::move(value)); }
  // Every call adds its phase times here once set (--time-phases).
  void time_phases(plugin::CallTimes* times) { times_ = times; }

  // Expands every registered macro in the file's tokens, then reports the
  // compile_error! invocations that our macros' outputs hold.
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
  class Services;

  // ---- the walk (expand.cpp) ----
  // Walks in[begin, end): `start` when it begins an item or statement;
  // the group at index `body` is walked in `body_mode`.
  void walk(const TokenStream& in, size_t begin, size_t end, Ctx ctx, TokenStream& out, bool start,
            size_t body = SIZE_MAX, Mode body_mode = Mode::Block);
  TokenStream walk_all(const TokenStream& in, Ctx ctx);
  TokenTree walk_group(const TokenTree& group, Ctx ctx, Mode mode);
  // The outer attributes at `i` and what they stand on; returns the index
  // after what it handled (`i` when nothing).
  size_t at_attrs(const TokenStream& in, size_t i, size_t end, Ctx ctx, bool at_start, TokenStream& out);
  bool try_invocation(const TokenStream& in, size_t begin, size_t& i, size_t end, Ctx ctx, bool at_start,
                      TokenStream& out);
  bool has_registered_derive(const TokenTree& bracket) const;
  // The bracket of `#[...]` names an attribute macro or holds a derive of ours.
  bool names_macro_attr(const TokenTree& bracket) const;
  // The same, or a cfg_attr holding such an attribute at any depth.
  bool names_macro_attr_or_cfg(const TokenTree& bracket) const;
  // `start..end` is the item or statement the attributes stand on.
  void expand_attribute(const TokenStream& in, size_t attrs_begin, size_t attrs_end, size_t attr_index,
                        size_t start, size_t end, const ItemInfo* item, Ctx ctx, TokenStream& out);
  void expand_derives(const TokenStream& in, size_t attrs_begin, size_t attrs_end, const ItemInfo& item, Ctx ctx,
                      TokenStream& out);
  // After a top-level expansion: the output joins the file.
  void finish_output(TokenStream expanded, Ctx ctx, TokenStream& out);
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
  // Hands the pieces of `out` that are complete to the sink (see expand_file).
  void flush_pieces(TokenStream& out);
  bool is_plugin_import(const TokenStream& in, const ItemInfo& item) const;
  // Appends the item's tokens in[start, end) to `out` as a macro of ours
  // reads them: a struct's, enum's or union's body configured.
  void push_configured(const TokenStream& in, size_t start, size_t end, const ItemInfo* item, TokenStream& out);

  // ---- configuration (configure.cpp) ----
  // Whether the item's own `#[cfg]` attributes hold; a malformed one is
  // reported and counts as holding.
  bool item_enabled(const TokenStream& in, size_t attrs_begin, size_t attrs_end);
  // The attributes in[begin, end) with the cfg_attrs for which `expand` is
  // true replaced by what they stand for, appended to `out`.
  void expand_cfg_attrs(const TokenStream& in, size_t begin, size_t end,
                        const std::function<bool(const TokenTree&)>& expand, TokenStream& out);
  // The body as a derive or attribute macro of ours sees it: cfg_attrs
  // expanded, elements under a false `cfg` removed. Unchanged (and false
  // returned) when nothing in it is configured.
  bool configure_body(const TokenTree& body, bool variants, TokenTree& out);
  // The body as it stays in the output: cfg_attrs holding a helper of
  // `helpers` expanded, then every helper attribute dropped, on fields,
  // variants and the fields of each variant.
  using Helpers = std::vector<std::string_view>;  // a few names, owned by the plug-ins
  TokenStream strip_helpers(const TokenStream& s, bool variants, const Helpers& helpers);
  static bool is_helper_attr(const TokenTree& bracket, const Helpers& helpers);

  // ---- outputs (outputs.cpp) ----
  // False only when no token within `levels` groups of `s` names a macro or
  // plug-in crate and nothing lies deeper: the walk would leave `s` as it is.
  bool may_expand(const TokenStream& s, int levels) const;
  // The macro's output, walked for further expansions.
  TokenStream walk_output(TokenStream output, Ctx ctx);
  // Collects the compile_error! invocations of an output of ours, reported
  // once the whole file is expanded.
  void find_compile_errors(const TokenStream& stream, int depth);
  void report_compile_errors();

  SourceMap& sources_;
  Reporter& reporter_;
  MacroTable macros_;
  CfgSet cfg_;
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
  bool search_too_deep_reported_ = false;
  plugin::CallTimes* times_ = nullptr;
  std::vector<std::pair<Span, std::string>> compile_errors_;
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

// `tessoc_queries!`: the host's query declarations become a higher-order
// macro listing every query, a second one listing the feedable queries, and
// one description and one cache-predicate function per query.
#include "query.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/syntax.h"
#include "tokens/literal.h"
#include "tokens/printer.h"
#include "tokens/template.h"

namespace tessoc::macros::query {

namespace {

using namespace tessoc::syntax;

// One-word modifiers, in the order they are recognised. The generated
// modifier list follows this order too, leaving `feedable` out.
enum Flag : size_t {
  // Each enumerator indexes both kFlagNames and QueryModifiers::flags, so a new modifier needs an
  // entry at the same position in the name table, and kFlagCount must stay last.
  kArenaCache,
  kCycleFatal,
  kCycleDelayBug,
  kCycleStash,
  kNoHash,
  kAnon,
  kEvalAlways,
  kDepthLimit,
  kSeparateProvideExtern,
  kFeedable,
  kReturnResultFromEnsureOk,
  kFlagCount,
};

constexpr std::array<std::string_view, kFlagCount> kFlagNames = {
    "arena_cache", "cycle_fatal",  "cycle_delay_bug",         "cycle_stash", "no_hash",
    "anon",        "eval_always",  "depth_limit",             "separate_provide_extern",
    "feedable",    "return_result_from_ensure_ok",
};

struct DescModifier {
  std::optional<TokenTree> binding;
  SeparatedList<Expr> args;
};

struct CacheModifier {
  std::optional<Pat> binding;
  Block block;
};

// A flag stores the keyword token rather than a bool: presence means it was set, its span locates
// errors, and the token itself is written into the generated modifier list.
struct QueryModifiers {
  std::optional<DescModifier> desc;
  std::optional<CacheModifier> cache_on_disk_if;
  std::array<std::optional<TokenTree>, kFlagCount> flags;
};

// After parse_query, `docs` holds at least one attribute and `modifiers.desc` is present; the
// generators rely on the latter without checking.
struct Query {
  std::vector<Attribute> docs;
  QueryModifiers modifiers;
  TokenTree name;
  Pat key_pattern;
  Type key_type;
  ReturnType return_type;
};

// The expressions with their commas as written.
TokenStream list_tokens(const SeparatedList<Expr>& list) {
  TokenStream out;
  for (size_t i = 0; i < list.items.size(); ++i) {
    to_tokens(list.items[i], out);
    if (i < list.seps.size()) out.push(list.seps[i]);
  }
  return out;
}

std::vector<Attribute> check_attributes(std::vector<Attribute> attributes) {
  for (const Attribute& a : attributes) {
    if (!path_equals(attr_path(a), "doc")) throw SpannedError(node_span(a), "attributes not supported on queries");
  }
  return attributes;
}

// `from` must not be empty, since the search would then match at the same position forever.
// Replaced text is not scanned again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// The doc attribute of a query that has no doc comment, made from its
// description: the format string with the arguments' text in backquotes.
Attribute doc_comment_from_desc(const SeparatedList<Expr>& desc_args) {
  // The first item has to be the format string, written plainly or raw; an empty list gives the
  // same error as a first item of another kind.
  const TokenTree* lit = desc_args.empty() ? nullptr : desc_args[0].literal();
  if (!lit || !lit->is_literal() || (lit->lit_kind() != LitKind::Str && lit->lit_kind() != LitKind::RawStr)) {
    throw SpannedError(span_of(list_tokens(desc_args)), "Expected a string literal");
  }
  // Holes already in backquotes lose them here, because the loop below adds its own pair around
  // each argument.
  std::string format = replace_all(string_value(*lit), "`{}`", "{}");

  std::string text;
  size_t arg = 1;
  size_t pos = 0;
  size_t hole = format.find("{}");
  text.append(format, 0, hole == std::string::npos ? format.size() : hole);
  // Each round fills one hole and appends the text up to the next. With "checking `{}`" and the
  // argument `x`, the text starts as "checking " and gains " `x` ". Arguments beyond the last hole
  // are ignored; when holes outnumber arguments, the text stops at the first unfilled hole.
  while (hole != std::string::npos && arg < desc_args.size()) {
    pos = hole + 2;
    hole = format.find("{}", pos);
    std::string piece = format.substr(pos, hole == std::string::npos ? std::string::npos : hole - pos);
    // The token printer puts spaces around dots, so `key . krate` is turned back into `key.krate`.
    std::string expr = replace_all(print_tokens(to_token_stream(desc_args[arg])), " . ", ".");
    text += " `";
    text += expr;
    text += "` ";
    text += piece;
    ++arg;
  }

  static const TokenTemplate kDoc("#[doc = #text]");
  return parse_template<Attribute>(
      kDoc, {{"text", make_str_literal("[query description - consider adding a doc-comment!] " + text)}});
}

[[noreturn]] void duplicate(const TokenTree& keyword) { throw SpannedError(keyword.span(), "duplicate modifier"); }

// Modifiers may come in any order, each at most once. The loop takes one keyword per round
// together with whatever follows it, and runs to the end of the braces.
QueryModifiers parse_query_modifiers(ParseCursor& c) {
  QueryModifiers m;
  while (!c.at_end()) {
    TokenTree keyword = c.expect_ident();
    // A raw identifier such as `r#desc` becomes an empty word, which equals no modifier name and
    // so ends in the unknown-modifier error.
    std::string_view word = keyword.is_raw() ? std::string_view() : keyword.ident_text();
    if (word == "desc") {
      DescModifier desc;
      {
        GroupCursor g = parse_braced(c);
        // An optional `|name|` in front of the format string names the context that the
        // description's arguments may use.
        if (peek_next(g, "|")) {
          g.next();
          desc.binding = g.expect_ident();
          g.expect_punct1('|');
        }
        desc.args = parse_comma_list<Expr>(g);
      }
      // Checked only now, so that an error inside the braces wins.
      if (m.desc) duplicate(keyword);
      m.desc = std::move(desc);
      continue;
    }
    if (word == "cache_on_disk_if") {
      CacheModifier cache;
      if (peek_next(c, Delimiter::Parenthesis)) {
        GroupCursor g = parse_parenthesized(c);
        cache.binding = parse_next<SinglePat>(g).pat;
      }
      cache.block = parse_next<Block>(c);
      if (m.cache_on_disk_if) duplicate(keyword);
      m.cache_on_disk_if = std::move(cache);
      continue;
    }
    // A linear search through the name table; reaching kFlagCount means that no name matched.
    size_t flag = 0;
    while (flag < kFlagCount && kFlagNames[flag] != word) ++flag;
    if (flag == kFlagCount) throw SpannedError(keyword.span(), "unknown query modifier");
    if (m.flags[flag]) duplicate(keyword);
    m.flags[flag] = std::move(keyword);
  }
  // The description is the one required modifier. This check is what allows later code to
  // dereference `desc` directly.
  if (!m.desc) c.fail("no description provided");
  return m;
}

// Reads one declaration of the form `query name(key: Type) -> Result { modifiers }`, with optional
// doc attributes in front and an optional return type.
Query parse_query(ParseCursor& c) {
  Query q;
  q.docs = check_attributes(parse_outer_attrs(c));
  if (!c.peek_keyword("query")) c.fail("expected `query`");
  c.next();
  q.name = c.expect_ident();
  // Kept open to the end of the declaration: tokens left in the key are
  // reported after those left in the `cache_on_disk_if` group.
  GroupCursor key = parse_parenthesized(c);
  q.key_pattern = parse_next<SinglePat>(key).pat;
  key.expect_punct1(':');
  q.key_type = parse_next<Type>(key);
  key.eat_punct1(',');
  if (c.peek_punct("->")) q.return_type = parse_next<ReturnType>(c);
  {
    GroupCursor block = parse_braced(c);
    q.modifiers = parse_query_modifiers(block);
  }
  // Has to follow the modifiers, because the substitute doc comment is made from the description
  // read there.
  if (q.docs.empty()) q.docs.push_back(doc_comment_from_desc(q.modifiers.desc->args));
  return q;
}

// Parsing stops at the first error, so one bad declaration discards the whole list.
std::vector<Query> parse_queries(const TokenStream& input) {
  return parse_whole_with(input, [](ParseCursor& c) {
    std::vector<Query> queries;
    while (!c.at_end()) queries.push_back(parse_query(c));
    return queries;
  });
}

// `(arena_cache), (no_hash), (cache)`, the commas at the query's name.
TokenStream modifier_list(const Query& q) {
  // Entries follow the enum, not the source: `anon` written before `no_hash` still gives
  // `(no_hash), (anon)`. `feedable` is left out, and `(cache)` comes last.
  std::vector<TokenTree> entries;
  for (size_t flag = 0; flag < kFlagCount; ++flag) {
    if (flag == kFeedable || !q.modifiers.flags[flag]) continue;
    entries.push_back(paren(TokenStream({*q.modifiers.flags[flag]})));
  }
  // One `(cache)` says all the receiving macros need; a repeat adds nothing.
  if (q.modifiers.cache_on_disk_if) entries.push_back(paren(TokenStream({TokenTree::ident("cache")})));
  return join(entries, ',', q.name.span());
}

// Adds one function to each of the two modules for this query. The description function receives
// its key by value, the cache predicate by reference, and the same key pattern is used for both.
void add_query_desc_cached_impl(const Query& q, TokenStream& desc_fns, TokenStream& cached_fns) {
  // Mentions the provider field without reading a value, so a query whose name has no field in
  // `Providers` fails to compile at this statement.
  static const TokenTemplate kProviderField("let crate::query::Providers { #name: _, .. };");
  static const TokenTemplate kCached(R"(
      #[allow(unused_variables, unused_braces, tessoc::pass_by_value)]
      #[inline]
      pub fn #name<'tcx>(#binding: TyCtxt<'tcx>, #key: &crate::query::queries::#name::Key<'tcx>) -> bool {
          #provider_field
          #block
      }
  )");
  // Used without `cache_on_disk_if`: callers can still ask about every query, and the answer is a
  // constant `false`.
  static const TokenTemplate kNotCached(R"(
      #[allow(tessoc::pass_by_value)]
      #[inline]
      pub fn #name<'tcx>(_: TyCtxt<'tcx>, _: &crate::query::queries::#name::Key<'tcx>) -> bool {
          #provider_field
          false
      }
  )");
  // The parameters have fixed names and are bound again through a tuple, so the query's own
  // binding and key pattern are the names that the format arguments see.
  static const TokenTemplate kDesc(R"(
      #[allow(unused_variables)]
      pub fn #name<'tcx>(tcx: TyCtxt<'tcx>, key: crate::query::queries::#name::Key<'tcx>) -> String {
          let (#binding, #key) = (tcx, key);
          ::tessoc_middle::ty::print::with_no_trimmed_paths!(format!(#args))
      }
  )");

  // Stands in wherever a query names no context binding, which leaves the generated parameter or
  // tuple slot unbound.
  const TokenTree underscore = TokenTree::ident("_");
  TokenStream provider_field = kProviderField.expand({{"name", q.name}});
  if (const auto& cache = q.modifiers.cache_on_disk_if) {
    TokenStream binding = cache->binding ? to_token_stream(*cache->binding) : TokenStream({underscore});
    kCached.expand_into(cached_fns, {{"name", q.name},
                                     {"binding", binding},
                                     {"key", q.key_pattern},
                                     {"provider_field", provider_field},
                                     {"block", cache->block}});
  } else {
    kNotCached.expand_into(cached_fns, {{"name", q.name}, {"provider_field", provider_field}});
  }

  const DescModifier& desc = *q.modifiers.desc;
  kDesc.expand_into(desc_fns, {{"name", q.name},
                               {"binding", desc.binding ? *desc.binding : underscore},
                               {"key", q.key_pattern},
                               {"args", list_tokens(desc.args)}});
}

}  // namespace

// Parses all declarations first, then makes one pass that fills five streams, and finally places
// them in a single template. Queries keep their source order in every stream.
TokenStream tessoc_queries(TokenStream input) {
  // Only the full list carries doc attributes; the feedable entry below has the same signature
  // without them.
  static const TokenTemplate kAllEntry("#(#docs)* [#modifiers] fn #name(#key_type) #return_type,");
  static const TokenTemplate kFeedableEntry("[#modifiers] fn #name(#key_type) #return_type,");
  static const TokenTemplate kOutput(R"(
      #[doc = r" Higher-order macro that invokes the specified macro with a prepared"]
      #[doc = r" list of all query signatures (including modifiers)."]
      #[doc = r""]
      #[doc = r" This allows multiple simpler macros to each have access to the list"]
      #[doc = r" of queries."]
      #[macro_export]
      macro_rules! tessoc_with_all_queries {
          ( $macro:ident ! $( [ $( $extra_fake_queries:tt )* ] )? ) => {
              $macro! {
                  $( $( $extra_fake_queries )* )?
                  #all_queries
              }
          }
      }
      macro_rules! tessoc_feedable_queries {
          ( $macro:ident ! ) => {
              $macro!( #feedable_queries );
          }
      }
      pub mod descs {
          use super::*;
          #desc_fns
      }
      pub mod cached {
          use super::*;
          #cached_fns
      }
      #conflict_errors
  )");

  std::vector<Query> queries;
  try {
    queries = parse_queries(input);
  } catch (const SpannedError& err) {
    // Nothing but the compile error is returned in this case; no macro or module is generated.
    return render_compile_error(err);
  }
  { TokenStream dropped = std::move(input); }  // the queries hold what they need

  TokenStream all_queries, desc_fns, cached_fns, feedable_queries, conflict_errors;
  static const TokenTemplate kUnitReturn("-> ()");
  const TokenStream unit_return = kUnitReturn.expand({});
  for (const Query& q : queries) {
    // A query without a return type is listed with an explicit `-> ()`, so the receiving macros
    // always find a return type to match.
    const TokenStream return_type = q.return_type.present() ? to_token_stream(q.return_type) : unit_return;
    TokenStream modifiers = modifier_list(q);
    kAllEntry.expand_into(all_queries, {{"docs", q.docs},
                                        {"modifiers", modifiers},
                                        {"name", q.name},
                                        {"key_type", q.key_type},
                                        {"return_type", return_type}});
    if (const auto& feedable = q.modifiers.flags[kFeedable]) {
      // Each conflicting modifier gets its own error: a feedable query that is also `anon` and
      // `eval_always` reports two, both placed at the `feedable` keyword.
      for (Flag other : {kAnon, kEvalAlways}) {
        if (!q.modifiers.flags[other]) continue;
        std::string message = "Query " + print_tokens(q.name) + " cannot be both `feedable` and `" +
                              std::string(kFlagNames[other]) + "`.";
        conflict_errors.extend(render_compile_error(SpannedError(feedable->span(), std::move(message))));
      }
      // Runs even after a conflict was recorded, so the query stays in both lists.
      kFeedableEntry.expand_into(feedable_queries, {{"modifiers", modifiers},
                                                    {"name", q.name},
                                                    {"key_type", q.key_type},
                                                    {"return_type", return_type}});
    }
    add_query_desc_cached_impl(q, desc_fns, cached_fns);
  }

  // Conflict errors are emitted next to the complete macros and modules, unlike a parse error,
  // which replaces them.
  return kOutput.expand({{"all_queries", all_queries},
                         {"feedable_queries", feedable_queries},
                         {"desc_fns", desc_fns},
                         {"cached_fns", cached_fns},
                         {"conflict_errors", conflict_errors}});
}

}  // namespace tessoc::macros::query

// Fragments that a macro_rules! macro hands on arrive in invisible groups,
// `($ ...)` here: the derives, their attribute readers included, make of
// them what they make of the same text without the groups. (A field type
// in a group stays a group, as syn keeps it: a derive that looks at the
// form of a field type, a reference or `Span`, sees a group there.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "hash_stable.h"
#include "plugin/host.h"
#include "serialize.h"
#include "test_util.h"
#include "tokens/printer.h"
#include "tokens/tests/invisible_groups.h"
#include "type_foldable.h"
#include "type_visitable.h"

namespace tessoc::macros {
namespace {

using plugin::OfflineHost;
using token_tests::with_invisible_groups;
using token_tests::without_invisible_groups;

using HostDerive = TokenStream (*)(plugin::Host&, shape::DeriveShape);

// The generated tests of the diagnostic derives are numbered per thread.
TokenStream mask_test_numbers(const TokenStream& in) {
  TokenStream out;
  for (const TokenTree& t : in) {
    if (t.is_group())
      out.push(TokenTree::group(t.delimiter(), mask_test_numbers(t.stream()), t.open_span(), t.close_span()));
    else
      out.push(t.is_ident() && t.ident_text().starts_with("verify_") ? TokenTree::ident("verify_") : t);
  }
  return out;
}

template <TokenStream (*F)(shape::DeriveShape)>
TokenStream hostless(plugin::Host&, shape::DeriveShape s) {
  return F(std::move(s));
}

struct FragmentCase {
  const char* name;
  HostDerive fn;
  const char* item;
};
void PrintTo(const FragmentCase& c, std::ostream* os) { *os << c.item; }

const FragmentCase kCases[] = {
    {"DiagnosticSlugCodeAndSuggestion", &diagnostics::diagnostic_derive,
     "#[diag(($ widgets_bad_size), code = ($ E0123))] ($ pub) struct ($ S) { #[primary_span] sp: Span, "
     "#[suggestion(($ fix), code = ($ \"{x}\"), applicability = ($ \"machine-applicable\"), style = ($ \"verbose\"))] "
     "fix: Span, #[($ note)] x: u8 }"},
    {"DiagnosticSuggestionAlternatives", &diagnostics::diagnostic_derive,
     "#[diag(d)] struct S { #[suggestion(s, code(($ \"a\"), ($ \"b\")))] sp: Span }"},
    {"SubdiagnosticAttributes", &diagnostics::subdiagnostic_derive,
     "#[($ label(($ l)))] #[($ note(n, no_span))] struct S { #[primary_span] sp: Span, #[applicability] app: "
     "($ Applicability) }"},
    {"SubdiagnosticSuggestion", &diagnostics::subdiagnostic_derive,
     "#[suggestion(($ s), code = ($ \"x\"), applicability = ($ \"unspecified\"))] struct S { #[primary_span] sp: Span }"},
    {"HashStableHelpers", &hostless<hash_stable_derive>,
     "struct S<T> { #[stable_hasher(($ project(id)))] d: ($ T), #[($ stable_hasher(ignore))] c: u8 }"},
    {"TypeFoldableIdentity", &hostless<type_foldable_derive>,
     "struct S<($ 'tcx), T> { #[($ type_foldable(identity))] a: ($ &'tcx u32), b: ($ Vec<T>) }"},
    {"TypeVisitableIgnore", &hostless<type_visitable_derive>,
     "enum E<T> { ($ A) { #[type_visitable(($ ignore))] t: T }, B(($ T)) }"},
    {"EncodableHeader", &hostless<encodable_derive>,
     "($ pub(crate)) struct ($ S)<($ 'a), T: ($ Clone)> where ($ T): ($ 'a) { ($ pub) a: ($ Vec<&'a T>), b: [u8; ($ 2)] }"},
};

class Fragments : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(Fragments, SameAsWithoutTheGroups) {
  const FragmentCase& c = GetParam();
  auto run = [&](const TokenStream& item, std::vector<std::string>& reports) {
    OfflineHost host;
    TokenStream out = c.fn(host, shape::make_shape(syntax::parse_whole<syntax::DeriveItem>(item)));
    reports = testing::reports(host);
    return mask_test_numbers(testing::mask_code_idents(without_invisible_groups(out)));
  };
  TokenStream grouped = with_invisible_groups(testing::lex_ok(c.item, 1));
  std::vector<std::string> grouped_reports, plain_reports;
  TokenStream out = run(grouped, grouped_reports);
  TokenStream expected = run(without_invisible_groups(grouped), plain_reports);
  EXPECT_TRUE(same_tokens(out, expected)) << print_pretty(out) << "\nexpected:\n" << print_pretty(expected);
  EXPECT_EQ(grouped_reports, plain_reports);
}

INSTANTIATE_TEST_SUITE_P(InvisibleGroups, Fragments, ::testing::ValuesIn(kCases), testing::case_name);

}  // namespace
}  // namespace tessoc::macros

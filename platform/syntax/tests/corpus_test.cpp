// Whole files of varied Rust parse as a File and print back token for
// token, spans included.
#include <fstream>
#include <sstream>
#include <string>

#include "test_util.h"

namespace tessoc::syntax {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Same tokens and the same span on every token and delimiter.
bool same_spans(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].span() == b[i].span())) return false;
    if (a[i].is_group()) {
      if (!(a[i].open_span() == b[i].open_span()) || !(a[i].close_span() == b[i].close_span())) return false;
      if (!same_spans(a[i].stream(), b[i].stream())) return false;
    }
  }
  return true;
}

class Corpus : public ::testing::TestWithParam<const char*> {};

TEST_P(Corpus, ParsesAndPrintsBack) {
  std::string text = read_file(std::string(SYNTAX_TEST_DATA) + "/" + GetParam());
  ASSERT_FALSE(text.empty());
  TokenStream in = testing::lex_ok(text);
  File file;
  try {
    file = parse_whole<File>(in);
  } catch (const SpannedError& e) {
    size_t lo = e.span().lo;
    FAIL() << GetParam() << ": " << e.message() << " at: " << text.substr(lo, 60);
  }
  EXPECT_GT(file.items.size(), 10u);
  TokenStream out = to_token_stream(file);
  EXPECT_TRUE(same_tokens(in, out));
  EXPECT_TRUE(same_spans(in, out));
  // Each item also stands alone.
  for (const Item& item : file.items) {
    TokenStream one = to_token_stream(item);
    Item again = parse_whole<Item>(one);
    EXPECT_TRUE(same_tokens(one, to_token_stream(again)));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus,
                         ::testing::Values("interner.rs", "typeck.rs", "runtime.rs", "diagnostics.rs"));

}  // namespace
}  // namespace tessoc::syntax

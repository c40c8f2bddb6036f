// The parser against the reference fixtures: each .ftl parses to the tree of
// its .json, compared structurally.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ast_json.h"
#include "fluent/fluent.h"
#include "invariants.h"
#include "json.h"

namespace fs = std::filesystem;
using namespace tessoc::fluent;
using fluent_test::Json;

namespace {

const fs::path kReference = FLUENT_REFERENCE_DIR;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Fixture {
  std::string name;  // path below the reference folder, without extension
  bool bench_form;   // expected JSON in the real-world form
};

std::vector<Fixture> fixtures_with_json() {
  std::vector<Fixture> out;
  if (!fs::is_directory(kReference)) return out;
  for (const auto& e : fs::recursive_directory_iterator(kReference)) {
    if (e.path().extension() != ".ftl") continue;
    fs::path json = e.path();
    json.replace_extension(".json");
    if (!fs::exists(json)) continue;
    std::string rel = fs::relative(e.path(), kReference).replace_extension().generic_string();
    out.push_back({rel, rel.find("/benches/") != std::string::npos});
  }
  std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return out;
}

std::string test_name(const testing::TestParamInfo<Fixture>& info) {
  std::string s = info.param.name;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

class FixtureTest : public testing::TestWithParam<Fixture> {};

TEST_P(FixtureTest, ParsesToTheExpectedTree) {
  const Fixture& f = GetParam();
  std::string ftl = read_file(kReference / (f.name + ".ftl"));
  Json expected = fluent_test::parse_json(read_file(kReference / (f.name + ".json")));
  ParseResult parsed = parse_fluent_resource(ftl);
  Json actual = fluent_test::to_json(parsed.resource);
  if (f.bench_form) {
    actual = fluent_test::to_bench_form(actual);
    // fluent-rs keeps no line for an empty comment line that ends the input
    // without a line end (`##` as the last bytes); we keep the empty content.
    auto& body = actual.object["body"].array;
    if (!ftl.empty() && ftl.back() == '#' && !body.empty() && body.back().object.count("content")) {
      auto& lines = body.back().object["content"].array;
      if (!lines.empty() && lines.back().text.empty()) lines.pop_back();
    }
  } else {
    // The fixtures carry no type on the resource.
    expected.object["type"] = Json::str("Resource");
  }
  ASSERT_EQ(expected.object.count("body"), 1u);
  const auto& want = expected.object["body"].array;
  const auto& got = actual.object["body"].array;
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
    ASSERT_EQ(fluent_test::dump(want[i]), fluent_test::dump(got[i])) << "entry " << i;
  EXPECT_EQ(want.size(), got.size());
  // Every Junk carries its error, and only Junk does.
  std::size_t junk = 0;
  for (const auto& e : parsed.resource.body)
    if (auto* j = std::get_if<Junk>(&e)) {
      ++junk;
      EXPECT_EQ(j->annotations.size(), 1u);
    }
  EXPECT_EQ(parsed.errors.size(), junk);
}

INSTANTIATE_TEST_SUITE_P(Reference, FixtureTest, testing::ValuesIn(fixtures_with_json()), test_name);

TEST(FixtureSet, IsPresent) {
  ASSERT_TRUE(fs::is_directory(kReference)) << "fixture folder missing: " << kReference;
  // 39 + 36 + 32 pairs; fewer means the folder is incomplete.
  EXPECT_EQ(fixtures_with_json().size(), 107u);
}

// Round-trip inputs of a serializer: all well formed.
TEST(FixtureSet, NormalizedFilesParseWithoutJunk) {
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(kReference / "fluent-rs/fixtures/normalized")) {
    ++files;
    ParseResult parsed = parse_fluent_resource(read_file(e.path()));
    EXPECT_TRUE(parsed.errors.empty()) << e.path() << ": " << parsed.errors.front().display() << " at "
                                       << parsed.errors.front().span.start;
  }
  EXPECT_EQ(files, 7u);
}

// Every prefix and a few mutations of each fixture keep the invariants of
// any parse.
TEST(FixtureSet, PiecesKeepTheInvariants) {
  std::mt19937 rng(12345);
  for (const auto& e : fs::directory_iterator(kReference / "fluent-spec/fixtures")) {
    if (e.path().extension() != ".ftl") continue;
    ASSERT_NO_FATAL_FAILURE(fluent_test::check_pieces(read_file(e.path()), 50, rng, e.path().string()));
  }
}

}  // namespace

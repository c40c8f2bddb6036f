// fluent_differential: our Fluent parser against the reference parser.
//
//   fluent_differential generate SEED COUNT > cases.jsonl
//   node oracle/reference_parse.js NODE_DIR < cases.jsonl > reference.jsonl
//   fluent_differential compare cases.jsonl reference.jsonl
//   fluent_differential known      # the differences we keep, and why
//
// `generate` writes COUNT resources of the generator, one JSON string a
// line. `compare` parses each with our parser, turns the tree into the
// reference's JSON form (ast_json.h) and compares it with the reference's
// line. A difference that kKnownDifferences explains is counted under its
// name; any other fails the run, printed with its resource and both trees.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "../ast_json.h"
#include "../json.h"
#include "fluent/fluent.h"
#include "generator.h"

using namespace tessoc::fluent;
using fluent_test::Json;

namespace {

std::vector<std::string> read_lines(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "fluent_differential: cannot read " << path << '\n';
    std::exit(2);
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// One case: the source, our parse, both trees' entries in JSON form.
struct Case {
  const std::string& source;
  const ParseResult& ours;
  const std::vector<Json>& our_body;
  const std::vector<Json>& their_body;
};

// How many entries of ours and of theirs one difference covers.
using Span = std::pair<std::size_t, std::size_t>;

// A difference that we keep, with the reason. `explains` gets the first
// entries that differ (i in ours, j in theirs) and adds each way in which it
// can cover them; none when it is not this difference.
struct KnownDifference {
  const char* name;
  const char* reason;
  void (*explains)(const Case& c, std::size_t i, std::size_t j, std::vector<Span>& ways);
};

// The entries of a resource tree.
std::vector<Json> body_of(Json tree) {
  if (tree.kind != Json::Kind::Object || !tree.object.count("body")) return {};
  return std::move(tree.object["body"].array);
}

const std::string& type_of(const Json& entry) { return entry.object.at("type").text; }
bool is_comment(const Json& entry) {
  const std::string& t = type_of(entry);
  return t == "Comment" || t == "GroupComment" || t == "ResourceComment";
}
bool is_junk(const Json& entry, std::string_view content) {
  return type_of(entry) == "Junk" && entry.object.at("content").text == content;
}

// A line of the sigil alone ending in CRLF within the comment lines [start, end).
bool has_empty_crlf_comment_line(std::string_view s, std::size_t start, std::size_t end) {
  for (std::size_t p = start; p < end && p < s.size(); p = s.find('\n', p) + 1) {
    std::size_t q = p;
    while (q < s.size() && s[q] == '#' && q - p < 3) ++q;
    if (q > p && s.substr(q, 2) == "\r\n") return true;
    if (s.find('\n', p) == std::string_view::npos) break;
  }
  return false;
}

// Whether our entry i is, or carries, a comment across such a line.
bool comment_split_at_crlf(const Case& c, std::size_t i) {
  const Entry& e = c.ours.resource.body[i];
  const Comment* comment = std::get_if<Comment>(&e);
  if (auto* msg = std::get_if<Message>(&e)) comment = msg->comment ? &*msg->comment : nullptr;
  if (auto* term = std::get_if<Term>(&e)) comment = term->comment ? &*term->comment : nullptr;
  return comment && has_empty_crlf_comment_line(c.source, comment->span.start, comment->span.end + 2);
}

// Our tree without the CR (not a line end in Fluent) that ends a pattern's
// text, nor the line ends and spaces before it.
Json without_trailing_cr(Json j) {
  for (auto& [key, value] : j.object) value = without_trailing_cr(std::move(value));
  for (auto& item : j.array) item = without_trailing_cr(std::move(item));
  if (j.kind == Json::Kind::Object && j.object.count("type") && j.object["type"].text == "Pattern") {
    auto& elements = j.object["elements"].array;
    if (!elements.empty() && elements.back().object["type"].text == "TextElement") {
      std::string& text = elements.back().object["value"].text;
      std::size_t keep = text.find_last_not_of(" \r\n") + 1;
      if (text.find('\r', keep) != std::string::npos) text.erase(keep);
      if (text.empty()) elements.pop_back();
    }
  }
  return j;
}

// For a Junk split at a variant key (below): given our Junk text and the
// reference's, the number of the reference's entries after its Junk that
// the rest of ours covers, or -1.
long split_at_variant_key(const std::string& whole, const std::string& head, const std::vector<Json>& theirs,
                          std::size_t after) {
  if (head.empty() || head.size() >= whole.size() || whole.compare(0, head.size(), head) != 0 || head.back() != '\n')
    return -1;
  std::size_t last = head.find_last_not_of(" \r\n");
  if (last == std::string::npos || head[last] != '[') return -1;
  // The rest, read by itself, must be what the reference read.
  std::vector<Json> rest = body_of(fluent_test::to_json(parse_fluent_resource(whole.substr(head.size())).resource));
  if (after + rest.size() > theirs.size()) return -1;
  for (std::size_t k = 0; k < rest.size(); ++k)
    if (rest[k] != theirs[after + k]) return -1;
  return static_cast<long>(rest.size());
}
// Ours: a message or term with the attributes before one that does not
// parse, then Junk from that attribute on. Reference: the whole entry is
// Junk (its comment then stands alone).
void attribute_left_over(const Case& c, std::size_t i, std::size_t j, std::vector<Span>& ways) {
  const auto& body = c.ours.resource.body;
  if (i + 1 >= body.size()) return;
  const Junk* rest = std::get_if<Junk>(&body[i + 1]);
  std::size_t start;
  bool commented;
  if (auto* msg = std::get_if<Message>(&body[i])) {
    start = msg->span.start, commented = msg->comment.has_value();
  } else if (auto* term = std::get_if<Term>(&body[i])) {
    start = term->span.start, commented = term->comment.has_value();
  } else {
    return;
  }
  if (!rest) return;
  std::size_t first = rest->content.find_first_not_of(' ');
  if (first == std::string::npos || rest->content[first] != '.') return;
  std::size_t k = j;
  if (commented) {
    // The comment stands alone; the CRLF difference may have changed it.
    if (k < c.their_body.size() && c.their_body[k] == c.our_body[i].object.at("comment")) {
      ++k;
    } else if (comment_split_at_crlf(c, i)) {
      while (k < c.their_body.size() && is_comment(c.their_body[k])) ++k;
    } else {
      return;
    }
  }
  if (k >= c.their_body.size() || type_of(c.their_body[k]) != "Junk") return;
  const std::string whole = c.source.substr(start, rest->span.end - start);
  if (is_junk(c.their_body[k], whole)) ways.emplace_back(2, k - j + 1);
  // Both this and a Junk split at a variant key.
  long split = split_at_variant_key(whole, c.their_body[k].object.at("content").text, c.their_body, k + 1);
  if (split >= 0) ways.emplace_back(2, k - j + 1 + split);
}

// The input ends with a comment line of the sigil alone, no line end.
// Ours: an empty comment line (joined to the comment above, if any).
// Reference: Junk.
void empty_comment_ends_input(const Case& c, std::size_t i, std::size_t j, std::vector<Span>& ways) {
  std::size_t nl = c.source.rfind('\n');
  std::string last = c.source.substr(nl == std::string::npos ? 0 : nl + 1);
  const char* type = last == "#" ? "Comment" : last == "##" ? "GroupComment" : last == "###" ? "ResourceComment" : nullptr;
  const auto& ours = c.our_body;
  const auto& theirs = c.their_body;
  if (!type || ours.empty() || type_of(ours.back()) != type || theirs.empty() || !is_junk(theirs.back(), last)) return;
  // Ours joined the line to a comment that another difference covered.
  if (i == ours.size() && j + 1 == theirs.size()) ways.emplace_back(0, 1);
  if (i + 1 != ours.size()) return;
  const std::string& content = ours[i].object.at("content").text;
  if (j + 1 == theirs.size() && content.empty()) ways.emplace_back(1, 1);
  if (j + 2 == theirs.size() && type_of(theirs[j]) == type && content == theirs[j].object.at("content").text + "\n")
    ways.emplace_back(1, 2);
}

// Ours: one comment across a line of the sigil alone that ends in CRLF.
// Reference: the comment ends there, the lines before it are lost or stand
// as comments of their own, and the rest is the next comment.
void empty_crlf_comment_line(const Case& c, std::size_t i, std::size_t j, std::vector<Span>& ways) {
  if (i >= c.our_body.size() || !comment_split_at_crlf(c, i)) return;
  const Entry& e = c.ours.resource.body[i];
  const Json& mine = c.our_body[i];
  const auto& theirs = c.their_body;
  for (std::size_t k = j; k < theirs.size(); ++k) {
    if (is_comment(theirs[k])) {
      if (std::holds_alternative<Comment>(e)) ways.emplace_back(1, k - j + 1);
      continue;
    }
    // The entry itself, with a comment of the lines after the split.
    if (type_of(theirs[k]) == type_of(mine)) {
      Json a = without_trailing_cr(mine), b = theirs[k];
      a.object["comment"] = b.object["comment"] = Json::null();
      if (a == b) ways.emplace_back(1, k - j + 1);
    }
    return;
  }
}

// Ours keeps a CR that ends a pattern's text; the reference drops it with
// the line ends and spaces before it.
void trailing_cr(const Case& c, std::size_t i, std::size_t j, std::vector<Span>& ways) {
  if (i < c.our_body.size() && j < c.their_body.size() && without_trailing_cr(c.our_body[i]) == c.their_body[j])
    ways.emplace_back(1, 1);
}

// Ours: one Junk from a select expression whose variant key starts a line
// after its `[`. Reference: the Junk ends before that line (its error is
// placed at the key), and the key's line starts the next entry.
void junk_split_at_variant_key(const Case& c, std::size_t i, std::size_t j, std::vector<Span>& ways) {
  const auto& ours = c.our_body;
  const auto& theirs = c.their_body;
  if (i >= ours.size() || j >= theirs.size() || type_of(ours[i]) != "Junk" || type_of(theirs[j]) != "Junk") return;
  long rest = split_at_variant_key(ours[i].object.at("content").text, theirs[j].object.at("content").text, theirs, j + 1);
  if (rest >= 0) ways.emplace_back(1, 1 + rest);
}

// Where the reference parser and ours part, and why ours stays.
const KnownDifference kKnownDifferences[] = {
    {"attribute-left-over",
     "the Fluent project's reference fixture leading_dots (fluent-spec, and fluent-rs's) keeps the message and "
     "makes only the attribute lines Junk",
     attribute_left_over},
    {"empty-comment-ends-input",
     "the grammar ends a comment line at the end of input as at a line end, and fluent-rs, whose parse errors "
     "the Fluent macro reports, reads it as a comment (its real-world fixtures end so): a resource ending in `#` "
     "must not fail to parse",
     empty_comment_ends_input},
    {"empty-crlf-comment-line",
     "the fluent-rs fixture crlf expects one comment across an empty CRLF comment line; the reference loses the "
     "comment lines before it",
     empty_crlf_comment_line},
    {"trailing-cr",
     "the Fluent project's reference fixtures cr_multikey and cr_multilinevalue (fluent-spec) keep a CR that "
     "ends a value's text",
     trailing_cr},
    {"junk-split-at-variant-key",
     "the reference places its error for a variant without value at the key when the key starts a line (after "
     "the key otherwise); ours reports it after the key wherever the key stands, and the Junk runs through the "
     "line where parsing stopped",
     junk_split_at_variant_key},
};

// Walks both bodies from (i, j): entries that differ must be explained, in
// order, trying each way a difference can cover them. The names of the
// differences used go to `used`; the furthest point reached to `stuck`.
bool walk(const Case& c, std::size_t i, std::size_t j, std::vector<const char*>& used, Span& stuck) {
  const auto& a = c.our_body;
  const auto& b = c.their_body;
  while (i < a.size() && j < b.size() && a[i] == b[j]) ++i, ++j;
  if (i == a.size() && j == b.size()) return true;
  if (i > stuck.first || (i == stuck.first && j > stuck.second)) stuck = {i, j};
  for (const auto& k : kKnownDifferences) {
    std::vector<Span> ways;
    k.explains(c, i, j, ways);
    for (auto [n, m] : ways) {
      used.push_back(k.name);
      if (walk(c, i + n, j + m, used, stuck)) return true;
      used.pop_back();
    }
  }
  return false;
}

std::string visible(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

int generate(uint64_t seed, std::size_t count) {
  fluent_test::Rng rng(seed);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += fluent_test::dump(Json::str(fluent_test::generate_resource(rng)));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int compare(const char* cases_path, const char* reference_path) {
  std::vector<std::string> cases = read_lines(cases_path);
  std::vector<std::string> reference = read_lines(reference_path);
  if (cases.size() != reference.size()) {
    std::cerr << "fluent_differential: " << cases.size() << " resources but " << reference.size()
              << " reference trees\n";
    return 2;
  }
  std::size_t equal = 0, with_junk = 0;
  std::vector<std::pair<const char*, std::size_t>> known;
  for (const auto& k : kKnownDifferences) known.emplace_back(k.name, 0);
  // Unexplained differences, shortest resource first when printed.
  struct Difference {
    std::size_t resource, at_ours, at_theirs;
    std::string source;
    std::vector<Json> ours, theirs;
  };
  std::vector<Difference> differences;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    std::string source = fluent_test::parse_json(cases[n]).text;
    ParseResult ours = parse_fluent_resource(source);
    std::vector<Json> our_body = body_of(fluent_test::to_json(ours.resource));
    std::vector<Json> their_body = body_of(fluent_test::parse_json(reference[n]));
    if (!ours.errors.empty()) ++with_junk;
    if (our_body == their_body) {
      ++equal;
      continue;
    }
    std::vector<const char*> used;
    Span stuck{0, 0};
    if (walk(Case{source, ours, our_body, their_body}, 0, 0, used, stuck)) {
      for (const char* name : used)
        for (auto& [k, count] : known)
          if (k == name) ++count;
      continue;
    }
    differences.push_back({n, stuck.first, stuck.second, std::move(source), std::move(our_body), std::move(their_body)});
  }
  std::stable_sort(differences.begin(), differences.end(),
                   [](const Difference& a, const Difference& b) { return a.source.size() < b.source.size(); });
  for (std::size_t d = 0; d < differences.size() && d < 10; ++d) {
    const Difference& x = differences[d];
    std::cout << "resource " << x.resource << " differs at entry " << x.at_ours << " (ours) / " << x.at_theirs
              << " (reference):\n--- source ---\n"
              << visible(x.source) << "\n--- ours ---\n";
    for (std::size_t e = x.at_ours; e < x.ours.size() && e < x.at_ours + 3; ++e)
      std::cout << fluent_test::dump(x.ours[e]) << '\n';
    std::cout << "--- reference ---\n";
    for (std::size_t e = x.at_theirs; e < x.theirs.size() && e < x.at_theirs + 3; ++e)
      std::cout << fluent_test::dump(x.theirs[e]) << '\n';
    std::cout << '\n';
  }
  const std::size_t differ = differences.size();
  std::cout << cases.size() << " resources (" << with_junk << " with Junk): " << equal << " equal, " << differ
            << " differ";
  for (const auto& [name, count] : known)
    if (count) std::cout << ", " << count << " " << name;
  std::cout << '\n';
  return differ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 4) return generate(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
  if (mode == "compare" && argc == 4) return compare(argv[2], argv[3]);
  if (mode == "known" && argc == 2) {
    for (const auto& k : kKnownDifferences) std::cout << k.name << ": " << k.reason << '\n';
    return 0;
  }
  std::cerr << "usage: fluent_differential generate SEED COUNT | compare CASES REFERENCE | known\n";
  return 2;
}

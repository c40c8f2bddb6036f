// Running fluent_messages on a resource written to a temporary directory,
// with a host that records what the macro asks of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fluent.h"
#include "plugin/host.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace tessoc::fluent_macro::testing {

inline TokenStream lex_ok(std::string_view text, uint32_t file = 0) {
  LexResult r = lex(text, file);
  EXPECT_TRUE(r.ok()) << text;
  return std::move(r.tokens);
}

inline ::testing::AssertionResult same_as(const TokenStream& actual, std::string_view expected) {
  if (same_tokens(actual, lex_ok(expected))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual:\n"
                                       << print_pretty(actual) << "\nflat:\n"
                                       << print_tokens(actual) << "\nexpected flat:\n"
                                       << print_tokens(lex_ok(expected));
}

// Spans of file 1 lie in `source_file`; the tracked environment must not
// be used (the crate name is read from the process directly).
class TestHost final : public plugin::Host {
 public:
  std::optional<std::string> source_file;
  std::vector<plugin::Diagnostic> diagnostics;
  std::vector<std::string> tracked;

  std::optional<Span> join(Span, Span) const override { return std::nullopt; }
  std::optional<std::string> local_file(Span span) const override {
    if (span.file == 1) return source_file;
    return std::nullopt;
  }
  void emit(const plugin::Diagnostic& d) override { diagnostics.push_back(d); }
  plugin::EnvVar env_var(std::string_view name) override {
    ADD_FAILURE() << "tracked environment read of " << name;
    return plugin::EnvVar::not_present();
  }
  void track_path(std::string_view path) override { tracked.emplace_back(path); }
  bool is_available() const override { return true; }
};

// A fresh directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fluent_macro_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string write(const std::string& name, std::string_view content) const {
    std::string p = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::string path_;
};

struct Run {
  TokenStream output;
  std::vector<plugin::Diagnostic> diagnostics;
  std::vector<std::string> tracked;
  std::string stderr_text;
  std::optional<std::string> abort_message;  // the expansion aborted
};

// fluent_messages on `input` (lexed as file 1, the source file `lib.rs` in
// the directory) with the crate name given.
inline Run run(const TempDir& dir, std::string_view input, std::optional<std::string> crate_name) {
  TestHost host;
  host.source_file = dir.path() + "/lib.rs";
  Run r;
  Process process{std::move(crate_name), [&r](std::string_view text) { r.stderr_text += text; }};
  try {
    r.output = fluent_messages(host, lex_ok(input, 1), process);
  } catch (const AbortExpansion& a) {
    r.abort_message = a.message;
  }
  r.diagnostics = host.diagnostics;
  r.tracked = host.tracked;
  return r;
}

// The errors' main messages, for comparing a whole list at once.
inline std::vector<std::string> messages(const Run& r) {
  std::vector<std::string> out;
  for (const plugin::Diagnostic& d : r.diagnostics) out.push_back(d.message());
  return out;
}

}  // namespace tessoc::fluent_macro::testing

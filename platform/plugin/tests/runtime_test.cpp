// The runtime and the loader's call path together, in one process: entries
// built with the runtime's helpers, called through the C boundary.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "plugin/loader.h"
#include "plugin/runtime.h"

namespace tessoc::plugin {
namespace {

// Hands its input back untouched, so comparing output with input shows what a round trip through
// the byte encoding does to tokens and spans.
TokenStream echo(Host&, TokenStream input) { return input; }

// The `;` marks the seam between the two streams, so swapped or merged inputs show up in the order
// of the output trees.
TokenStream pair(Host&, TokenStream args, TokenStream item) {
  TokenStream out = std::move(args);
  out.push(TokenTree::punct(';'));
  out.extend(std::move(item));
  return out;
}

// These functions differ in what escapes from them: an AbortExpansion, a standard exception or a
// plain int. The runtime must stop each at the C boundary and turn it into a failure message.
TokenStream aborts(Host&, TokenStream) { abort_expansion("stable_hasher attribute must have a key"); }
TokenStream throws(Host&, TokenStream) { throw std::runtime_error("not a panic payload"); }
TokenStream throws_int(Host&, TokenStream) { throw 42; }
TokenStream throws_empty(Host&, TokenStream) { throw std::runtime_error(""); }
TokenStream tracks_empty(Host& host, TokenStream) {
  host.track_path("");
  return {};
}

// Below the runtime: a diagnostic of no parts, then an empty output.
void emits_no_parts(const tessoc_plugin_shared*, const tessoc_host_services* host, const tessoc_bytes*, size_t,
                    tessoc_result* r) {
  // This entry has no trampoline in front of it, so it talks to the C table directly and must fill
  // every field of the result itself.
  host->emit_diagnostic(host->ctx, nullptr, 0);
  std::string bytes = encode_stream(TokenStream());
  r->status = TESSOC_STATUS_OK;
  r->len = bytes.size();
  // The string dies on return, so the bytes move to heap storage that lives until release. The
  // size is not zero even for an empty stream: 4 bytes of magic, 8 of length and 1 for the tree
  // count give 13.
  r->data = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(r->data, bytes.data(), bytes.size());
  // Memory from malloc must go back through free in the same library. A lambda without captures
  // converts to the plain function pointer that the C struct holds.
  r->release = [](uint8_t* data, size_t) { std::free(data); };
}

// Uses every service and reports what it saw as identifiers and literals.
TokenStream services_probe(Host& host, TokenStream input) {
  // The input needs at least one tree, because its first span becomes the main span; with sample()
  // that is {1, 0, 6}. The chained calls make one diagnostic of four parts, which goes out in a
  // single emit.
  host.emit(Diagnostic::spanned(input[0].span(), Level::Error, "main")
                .note("a note")
                .span_note(Span{1, 5, 6}, "there")
                .help("a help"));
  host.track_path("data/file.ftl");
  TokenStream out;
  // Each answer becomes one string literal, so its position tells which question it belongs to: 0
  // to 2 environment, 3 and 4 files, 5 and 6 joins, 7 availability. The tests rely on these
  // positions, so a new probe belongs at the end.
  auto lit = [&](std::string text) { out.push(TokenTree::literal(LitKind::Str, std::move(text))); };
  EnvVar set = host.env_var("PROBE_SET");
  // FakeServices knows this variable and OfflineHost normally does not, so the same probe yields
  // the value in one test and the error text in the other.
  lit(set.ok() ? set.value() : set.error_message());
  lit(host.env_var("PROBE_UNSET").error_message());
  lit(host.env_var("PROBE_BAD").error_message());
  // File 1 is the one FakeServices has a path for, and file 7 is unknown to it, which covers both
  // results of the lookup.
  lit(host.local_file(Span{1, 0, 1}).value_or("none"));
  lit(host.local_file(Span{7, 0, 1}).value_or("none"));
  auto joined = host.join(Span{1, 2, 3}, Span{1, 8, 9});
  // Prints the start of the first span and the end of the second: 2..3 joined with 8..9 reads
  // "2..9".
  lit(joined ? std::to_string(joined->lo) + ".." + std::to_string(joined->hi) : "none");
  lit(host.join(Span{1, 2, 3}, Span{2, 8, 9}) ? "joined" : "none");
  lit(host.is_available() ? "live" : "offline");
  return out;
}

// The tests pick entries by position, for instance 1 for the attribute, 2 for the derive and 6 for
// the services probe, so new entries go at the end.
constexpr tessoc_macro_entry kEntries[] = {
    function_like<"echo", &echo>(),
    attribute<"pair", &pair>(),
    derive<"EchoDerive", &echo, "first", "second">(),
    function_like<"aborts", &aborts>(),
    function_like<"throws", &throws>(),
    function_like<"throws_int", &throws_int>(),
    function_like<"services_probe", &services_probe>(),
    function_like<"throws_empty", &throws_empty>(),
    function_like<"tracks_empty", &tracks_empty>(),
    {TESSOC_KIND_FUNCTION, "emits_no_parts", nullptr, 0, {&detail::kShared, &emits_no_parts}},
};

// Builds the description that call_macro takes straight from the static table, so no library has
// to be loaded. The cast needs MacroKind to use the same numbers as the TESSOC_KIND_ constants.
MacroInfo info(size_t i) {
  const tessoc_macro_entry& e = kEntries[i];
  MacroInfo m{static_cast<MacroKind>(e.kind), e.name, {}, e.entry};
  // Entries without helpers have a null list, and their count of 0 keeps the loop from reading it.
  for (size_t h = 0; h < e.helper_count; ++h) m.helpers.emplace_back(e.helpers[h]);
  return m;
}

// The host side of a call: it answers from fixed data and records what it is given, so a test can
// check both directions. Tests derive from it to change single services.
struct FakeServices : CallServices {
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> paths;
  std::vector<std::string> env_reads;
  // The last byte of PROBE_BAD opens a multi-byte UTF-8 sequence that never continues, which leads
  // to the "not valid unicode" error. PROBE_UNSET has no entry, so its lookup finds nothing.
  std::map<std::string, std::string> env{{"PROBE_SET", "1.2.3"}, {"PROBE_BAD", "caf\xe9"}};

  std::optional<Span> join(Span a, Span b) override {
    // Offsets of different files cannot be compared, so the join is refused; the probe's spans in
    // files 1 and 2 take this path.
    if (a.file != b.file) return std::nullopt;
    return a.join(b);
  }
  std::optional<std::string> local_file(Span s) override {
    if (s.file == 1) return std::string("src/lib.rs");
    return std::nullopt;
  }
  void emit(const Diagnostic& d) override { diagnostics.push_back(d); }
  std::optional<std::string> env_var(std::string_view name) override {
    // The name is recorded before the lookup, so reading an unset variable counts as a read too.
    env_reads.emplace_back(name);
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  void track_path(std::string_view p) override { paths.emplace_back(p); }
  // Replaces the call-site marker by a recognizable real span and leaves other spans alone, so a
  // test can tell that the mapping took place.
  Span map(Span s) const override { return s.is_call_site() ? Span{1, 100, 120} : s; }
};

// The tokens of `struct S {}`, three top-level trees. Every span differs, and the group has
// separate open and close spans, so a lost or swapped span is noticed.
TokenStream sample() {
  TokenStream s;
  s.push(TokenTree::ident("struct", Span{1, 0, 6}));
  s.push(TokenTree::ident("S", Span{1, 7, 8}));
  s.push(TokenTree::group(Delimiter::Brace, TokenStream(), Span{1, 9, 10}, Span{1, 10, 11}));
  return s;
}

TEST(Runtime, EntriesCarryKindNameAndHelpers) {
  EXPECT_EQ(kEntries[0].kind, TESSOC_KIND_FUNCTION);
  EXPECT_EQ(kEntries[1].kind, TESSOC_KIND_ATTRIBUTE);
  EXPECT_EQ(kEntries[2].kind, TESSOC_KIND_DERIVE);
  ASSERT_EQ(kEntries[2].helper_count, 2u);
  EXPECT_STREQ(kEntries[2].helpers[0], "first");
  EXPECT_STREQ(kEntries[2].helpers[1], "second");
  EXPECT_EQ(kEntries[0].helper_count, 0u);
  // One shared record for the whole plug-in.
  EXPECT_EQ(kEntries[0].entry.shared, kEntries[2].entry.shared);
}

TEST(Runtime, EchoKeepsTokensAndSpans) {
  FakeServices svc;
  TokenStream in = sample();
  CallOutcome out = call_macro(info(0), svc, {&in, 1});
  ASSERT_TRUE(out.ok) << out.message.value_or("");
  ASSERT_TRUE(same_tokens(in, out.output));
  // Spans are checked separately, once on an identifier and once on a close delimiter, which has
  // its own place in the encoding.
  EXPECT_EQ(out.output[1].span(), (Span{1, 7, 8}));
  EXPECT_EQ(out.output[2].close_span(), (Span{1, 10, 11}));
}

TEST(Runtime, OneEncodedInputServesManyCalls) {
  FakeServices svc;
  TokenStream in = sample();
  EncodedStream item = encode(in);
  // The derive and the function-like entry both run echo over the same encoded bytes. The second
  // pass would fail if the first had changed or used them up.
  for (size_t entry : {2, 0}) {
    CallOutcome out = call_macro(info(entry), svc, {&item, 1});
    ASSERT_TRUE(out.ok) << kEntries[entry].name;
    EXPECT_TRUE(same_tokens(in, out.output)) << kEntries[entry].name;
  }
}

TEST(Runtime, CallSiteSpansOfTheOutputAreMapped) {
  FakeServices svc;
  TokenStream in;
  // No span is given here, so the identifier stands at the call site, and FakeServices::map turns
  // that into {1, 100, 120}.
  in.push(TokenTree::ident("made_here"));
  CallOutcome out = call_macro(info(0), svc, {&in, 1});
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.output[0].span(), (Span{1, 100, 120}));
}

TEST(Runtime, AttributeGetsArgumentsThenItem) {
  FakeServices svc;
  TokenStream args;
  args.push(TokenTree::ident("arg"));
  TokenStream inputs[] = {args, sample()};
  CallOutcome out = call_macro(info(1), svc, inputs);
  ASSERT_TRUE(out.ok);
  // One argument, the `;` and the three trees of the sample.
  ASSERT_EQ(out.output.size(), 5u);
  EXPECT_TRUE(out.output[0].is_ident("arg"));
  EXPECT_TRUE(out.output[1].is_punct(';'));
  EXPECT_TRUE(out.output[2].is_ident("struct"));
}

TEST(Runtime, EveryEscapingExceptionIsAFailureWithAMessage) {
  struct Case {
    size_t entry;
    std::string message;
  };
  // For the thrown int there is no text to take over, so the message is built from the macro's
  // name, which the trampoline got as a template argument.
  const Case cases[] = {
      {3, "stable_hasher attribute must have a key"},
      {4, "not a panic payload"},
      {5, "`throws_int` threw an exception that carries no message"},
      {7, "`throws_empty` threw an exception that carries no message"},
  };
  for (const Case& c : cases) {
    FakeServices svc;
    TokenStream in = sample();
    CallOutcome out = call_macro(info(c.entry), svc, {&in, 1});
    EXPECT_FALSE(out.ok) << kEntries[c.entry].name;
    EXPECT_EQ(out.message, c.message) << kEntries[c.entry].name;
  }
}

// Entry 1 is the attribute, which needs two streams. With only one it must fail with a message and
// not read a second element.
TEST(Runtime, WrongNumberOfInputsIsAFailure) {
  FakeServices svc;
  TokenStream in = sample();
  CallOutcome out = call_macro(info(1), svc, {&in, 1});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "expected two input streams");
}

TEST(Runtime, MalformedInputIsAFailureNotACrash) {
  // The service pointers stay null; version and size are set so that the call gets past the
  // compatibility check and reaches the decoder.
  tessoc_host_services table{};
  table.abi_version = TESSOC_PLUGIN_ABI_VERSION;
  table.struct_size = sizeof table;
  std::string bytes = encode_stream(sample());
  // The texts section is "structS", so the missing byte is the whole text of the last identifier,
  // while its tree still declares a length of 1.
  bytes.pop_back();  // the last text loses a byte
  tessoc_bytes in{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  tessoc_result r{};
  kEntries[0].entry.call(kEntries[0].entry.shared, &table, &in, 1, &r);
  EXPECT_EQ(r.status, TESSOC_STATUS_FAILED);
  std::string msg(reinterpret_cast<char*>(r.data), r.len);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // lets further detail follow.
  EXPECT_EQ(msg.rfind("malformed input token stream", 0), 0u) << msg;
  // The entry was called without call_macro, so handing the buffer back falls to the test, after
  // the message has been copied.
  r.release(r.data, r.len);
}

TEST(Runtime, IncompatibleServicesTableIsAFailure) {
  tessoc_host_services table{};
  // Everything but the version is well formed, so the refusal can only be due to the version.
  table.abi_version = TESSOC_PLUGIN_ABI_VERSION + 1;
  table.struct_size = sizeof table;
  std::string bytes = encode_stream(sample());
  tessoc_bytes in{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  tessoc_result r{};
  kEntries[0].entry.call(kEntries[0].entry.shared, &table, &in, 1, &r);
  EXPECT_EQ(r.status, TESSOC_STATUS_FAILED);
  // Only the status is required here; a failure may come without text, and release is called only
  // for data that is not null.
  if (r.data) r.release(r.data, r.len);
}

TEST(Runtime, ServicesReachTheHost) {
  FakeServices svc;
  TokenStream in = sample();
  CallOutcome out = call_macro(info(6), svc, {&in, 1});
  ASSERT_TRUE(out.ok) << out.message.value_or("");
  std::vector<std::string> seen;
  for (const TokenTree& t : out.output) seen.emplace_back(t.literal_text());
  // Listed in the order of the probe's literals. The invalid byte 0xe9 appears escaped, so the
  // message itself remains valid text.
  const std::vector<std::string> expected = {
      "1.2.3",
      "environment variable not found",
      "environment variable was not valid unicode: \"caf\\xE9\"",
      "src/lib.rs",
      "none",
      "2..9",
      "none",
      "live",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(svc.env_reads, (std::vector<std::string>{"PROBE_SET", "PROBE_UNSET", "PROBE_BAD"}));
  EXPECT_EQ(svc.paths, (std::vector<std::string>{"data/file.ftl"}));

  ASSERT_EQ(svc.diagnostics.size(), 1u);
  const auto& parts = svc.diagnostics[0].parts();
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].level, Level::Error);
  EXPECT_EQ(parts[0].span, (Span{1, 0, 6}));
  EXPECT_EQ(parts[0].message, "main");
  EXPECT_EQ(parts[1].level, Level::Note);
  // A plain note has no span of its own, unlike the span_note after it.
  EXPECT_FALSE(parts[1].span);
  EXPECT_EQ(parts[2].level, Level::Note);
  EXPECT_EQ(parts[2].span, (Span{1, 5, 6}));
  EXPECT_EQ(parts[2].message, "there");
  EXPECT_EQ(parts[3].level, Level::Help);
  EXPECT_EQ(parts[3].message, "a help");
}

// A service that fails loses what the macro handed over, or answers wrongly:
// the call fails, saying why, even though the macro itself succeeded.
TEST(Runtime, AFailedServiceFailsTheCall) {
  // Forwards to FakeServices, except that the service named in `which` throws first.
  struct Failing : FakeServices {
    std::string which;
    void check(const char* service) {
      // The exception starts on the host's side of a C callback, which must not unwind into the
      // plug-in. Its text has to come back at the end of the call's failure message.
      if (which == service) throw std::runtime_error("disk full");
    }
    std::optional<Span> join(Span a, Span b) override {
      check("join");
      return FakeServices::join(a, b);
    }
    std::optional<std::string> local_file(Span s) override {
      check("local_file");
      return FakeServices::local_file(s);
    }
    void emit(const Diagnostic& d) override {
      check("emit");
      FakeServices::emit(d);
    }
    std::optional<std::string> env_var(std::string_view name) override {
      check("env_var");
      return FakeServices::env_var(name);
    }
    void track_path(std::string_view p) override {
      check("track_path");
      FakeServices::track_path(p);
    }
  };
  struct Case {
    size_t entry;
    std::string which, message;
  };
  // Entry 6 uses all five services, so one macro covers their rows, and each message names the
  // service that failed.
  const Case cases[] = {
      {6, "emit", "the host could not record a diagnostic: disk full"},
      {6, "track_path", "the host could not record a tracked path: disk full"},
      {6, "env_var", "the host could not read an environment variable: disk full"},
      {6, "local_file", "the host could not find the file of a span: disk full"},
      {6, "join", "the host could not join two spans: disk full"},
      {8, "", "the macro tracked an empty path"},
      {9, "", "the macro emitted a diagnostic without a message"},
  };
  for (const Case& c : cases) {
    Failing svc;
    svc.which = c.which;
    TokenStream in = sample();
    CallOutcome out = call_macro(info(c.entry), svc, {&in, 1});
    EXPECT_FALSE(out.ok) << c.which;
    EXPECT_EQ(out.message, c.message) << c.which;
  }
}

TEST(OfflineHostTest, FallsBackSensibly) {
  // OfflineHost reads the real process environment, so both variables are put into a known state
  // whatever the test run inherited.
  setenv("TESSOC_OFFLINE_PROBE", "v", 1);
  unsetenv("TESSOC_OFFLINE_UNSET");
  OfflineHost host;
  // Called as an ordinary function: no entry, encoding or C table is involved.
  TokenStream out = services_probe(host, sample());
  EXPECT_EQ(out[0].literal_text(), "environment variable not found");  // PROBE_SET is not in the process env
  EXPECT_EQ(host.env_var("TESSOC_OFFLINE_PROBE").value(), "v");
  EXPECT_TRUE(host.env_var("TESSOC_OFFLINE_UNSET").not_present_error());
  // Even file 1 has no path here, since no host issued the handle, whereas the join below needs
  // only the offsets.
  EXPECT_EQ(out[3].literal_text(), "none");
  EXPECT_EQ(out[5].literal_text(), "2..9");
  EXPECT_EQ(out[7].literal_text(), "offline");
  ASSERT_EQ(host.diagnostics().size(), 1u);
  EXPECT_EQ(host.diagnostics()[0].message(), "main");
  EXPECT_EQ(host.diagnostics()[0].parts().size(), 4u);
  EXPECT_EQ(host.tracked_paths(), (std::vector<std::string>{"data/file.ftl"}));
}

TEST(Runtime, PhaseTimesReachAHostThatCollectsThem) {
  // Returning a non-null pointer is what asks for phase times. The counters live in the service
  // and add up, so two calls give a count of 2.
  struct Timed : FakeServices {
    CallTimes times;
    CallTimes* phase_times() override { return &times; }
  };
  Timed timed;
  TokenStream in = sample();
  ASSERT_TRUE(call_macro(info(0), timed, {&in, 1}).ok);
  ASSERT_TRUE(call_macro(info(0), timed, {&in, 1}).ok);
  EXPECT_EQ(timed.times.calls, 2u);
  EXPECT_GT(timed.times.total, 0u);
  // The total spans the whole call and the macro phase is a part of it, so it can never be
  // smaller.
  EXPECT_GE(timed.times.total, timed.times.plugin[TESSOC_PHASE_MACRO]);
  // The derive frame alone reports parse and shape.
  EXPECT_EQ(timed.times.plugin[TESSOC_PHASE_PARSE], 0u);

  // A host built before the phase callback existed passes a shorter table.
  tessoc_host_services table{};
  table.abi_version = TESSOC_PLUGIN_ABI_VERSION;
  // The size ends just before add_phase_time, so the runtime must treat that field as absent even
  // though the memory holds a pointer. The callback set there fails the test if it is called.
  table.struct_size = offsetof(tessoc_host_services, add_phase_time);
  table.add_phase_time = [](void*, uint32_t, uint64_t) { ADD_FAILURE() << "read past the host's table"; };
  std::string bytes = encode_stream(sample());
  tessoc_bytes input{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  tessoc_result r{};
  kEntries[0].entry.call(kEntries[0].entry.shared, &table, &input, 1, &r);
  // A missing optional field is no incompatibility; the call must still succeed.
  EXPECT_EQ(r.status, TESSOC_STATUS_OK);
  if (r.data) r.release(r.data, r.len);
}

// The directory, a leading `lib` and the whole suffix are dropped, so the version in `libx.so.1`
// does not stay in the name. A name without `lib` is kept as it is.
TEST(Loader, CrateNameFromLibraryPath) {
  EXPECT_EQ(crate_name_from_path("build/tessoc_macros/libtessoc_macros.so"), "tessoc_macros");
  EXPECT_EQ(crate_name_from_path("libx.so.1"), "x");
  EXPECT_EQ(crate_name_from_path("plain.so"), "plain");
}

TEST(Loader, MissingLibraryReportsWhy) {
  std::string error;
  EXPECT_FALSE(Plugin::load("/nonexistent/libnothing.so", error));
  // The text comes from the system's loader and varies, so the test only asks that there is one.
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tessoc::plugin

/*
 * Turns a path literal into Rust tokens: a static that includes the Fluent resource, and a module
 * of constants for its messages and attributes. The host overload of fluent_messages supplies the
 * process data; the other one resolves the path, reads and checks the file, then walks the parsed
 * entries and passes the constants to finish. Unreadable, rejected or unparsable resources go
 * through failed, which keeps the same outer items. Later problems, such as a bad name or an
 * unknown reference, are reported while generation goes on, so one run can show many of them.
 * abort_expansion ends the invocation by throwing.
 */
#include "fluent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "snippet/snippet.h"
#include "syntax/syntax.h"
#include "tokens/error.h"
#include "tokens/literal.h"
#include "tokens/template.h"
#include "tokens/unicode.h"

namespace tessoc::fluent_macro {

using plugin::Diagnostic;
using plugin::Host;
using plugin::Level;

namespace {

// What the host's own unwrap of a missing value would have said.
constexpr std::string_view kUnwrapNone = "called `Option::unwrap()` on a `None` value";
constexpr std::string_view kEscapeGuide = "https://projectfluent.org/fluent/guide/special.html";

// Steps from sequence to sequence by the length decode reports and stops at the first malformed
// one. Empty text is valid.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    int len = 1;
    if (unicode::decode(s, i, &len) < 0) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

std::string replace_dashes(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '-') c = '_';
  return out;
}

// Error 2 on Linux reads "No such file or directory (os error 2)".
std::string os_error(int err) {
  return std::error_code(err, std::system_category()).message() + " (os error " + std::to_string(err) + ")";
}

// The file's bytes, or the read error's display text.
bool read_file(const std::string& path, std::string& text, std::string& error) {
  // open() takes a C string, so a path with a NUL inside would be cut there and could open a
  // different file.
  if (path.find('\0') != std::string::npos) {
    error = "file name contained an unexpected NUL byte";
    return false;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = os_error(errno);
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that arrives before any data was read is not a failure; the read is simply tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is turned into text before the close, which may overwrite it.
      error = os_error(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Every diagnostic of one invocation is an error at the path literal.
class Reporter {
 public:
  // Keeps a reference to the host, so the host must outlive the reporter.
  Reporter(Host& host, Span span) : host_(host), span_(span) {}

  // An empty help or note is left off the diagnostic; to give a note without a help, pass {} for
  // the help.
  void error(std::string message, std::string help = {}, std::string note = {}) {
    Diagnostic d = Diagnostic::spanned(span_, Level::Error, std::move(message));
    if (!help.empty()) d.help(std::move(help));
    if (!note.empty()) d.note(std::move(note));
    host_.emit(d);
  }

 private:
  Host& host_;
  Span span_;
};

TokenTree crate_ident_for(const std::string& short_name, Span span) {
  // The identifier constructor takes no raw form here.
  if (short_name.starts_with("r#")) abort_expansion("`" + short_name + "` is not a valid identifier");
  return make_ident(short_name, span);
}

// Calls `f` on the expression of each placeable directly in the pattern. Plain text and placeables
// without an expression are skipped, and nothing descends into an expression: for a select, `f`
// gets the select itself, not its variants.
template <class F>
void each_top_level_expression(const fluent::Pattern& pattern, F&& f) {
  for (const fluent::PatternElement& el : pattern.elements)
    if (const auto* p = std::get_if<fluent::Placeable>(&el))
      if (p->expression) f(*p->expression);
}

// Parsed on first use and kept for later invocations, as are the templates below. `#ident` is the
// Rust name with underscores, `#name` the Fluent identifier as the resource spells it.
const TokenTemplate& message_constant() {
  static const TokenTemplate t(R"(
      #[doc = #doc]
      pub const #ident: tessoc_errors::DiagMessage =
          tessoc_errors::DiagMessage::FluentIdentifier(std::borrow::Cow::Borrowed(#name), None);
  )");
  return t;
}

const TokenTemplate& attribute_constant() {
  static const TokenTemplate t(R"(
      #[doc = #doc]
      pub const #ident: tessoc_errors::SubdiagMessage =
          tessoc_errors::SubdiagMessage::FluentAttr(std::borrow::Cow::Borrowed(#attr));
  )");
  return t;
}

// The repetition puts commas between the names; a message without variables gives `&[]`. The
// constant exists only in test builds.
const TokenTemplate& refs_constant() {
  static const TokenTemplate t("#[cfg(test)] pub const #refs: &[&str] = &[#(#vars),*];");
  return t;
}

// The defaults of `_subdiag`, built once. The diagnostic derives name
// `_subdiag::note_once` and `_subdiag::help_once` for those attributes
// without a slug; they read the message's `.note` and `.help`, as the
// non-once forms do.
const TokenStream& subdiag_defaults() {
  static const TokenStream s = [] {
    struct Kind {
      const char* name;
      const char* attr;
      const char* doc;
    };
    // `name` becomes the constant and `attr` the Fluent attribute it reads; the two differ only in
    // the `_once` rows, where `note_once` reads `note`.
    static constexpr Kind kKinds[] = {
        {"help", "help", " Default for `#[help]`"},
        {"note", "note", " Default for `#[note]`"},
        {"warn", "warn", " Default for `#[warn]`"},
        {"label", "label", " Default for `#[label]`"},
        {"suggestion", "suggestion", " Default for `#[suggestion]`"},
        {"note_once", "note", " Default for `#[note_once]`"},
        {"help_once", "help", " Default for `#[help_once]`"},
    };
    static const TokenTemplate t(R"(
        #[doc = #doc]
        pub const #kind: tessoc_errors::SubdiagMessage =
            tessoc_errors::SubdiagMessage::FluentAttr(std::borrow::Cow::Borrowed(#kind_text));
    )");
    TokenStream out;
    for (const Kind& k : kKinds)
      t.expand_into(out, {{"doc", make_raw_str_literal(k.doc)},
                          {"kind", make_ident(k.name)},
                          {"kind_text", make_str_literal(k.attr)}});
    return out;
  }();
  return s;
}

}  // namespace

// Gathers what the macro needs from its environment: the crate name and a place to write rendered
// parse errors.
Process current_process() {
  Process p;
  if (const char* v = std::getenv("TROVEK_CRATE_NAME")) {
    std::string value(v);
    // A name that isn't UTF-8 counts as unset, and crate_short_name then falls back to `no_crate`.
    if (valid_utf8(value)) p.crate_name = std::move(value);
  }
  p.write_stderr = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
  return p;
}

// Cuts out each `tessoc_` found from left to right, not just a leading one: `tessoc_parse` gives
// `parse` and `my_tessoc_lib` gives `my_lib`. The joined result isn't scanned again.
std::string crate_short_name(const std::optional<std::string>& crate_name) {
  std::string_view name = crate_name ? std::string_view(*crate_name) : std::string_view("no_crate");
  constexpr std::string_view kDrop = "tessoc_";
  std::string out;
  size_t from = 0;
  for (size_t at; (at = name.find(kDrop, from)) != std::string_view::npos; from = at + kDrop.size())
    out.append(name.substr(from, at - from));
  out.append(name.substr(from));
  return out;
}

// Absolute paths are returned as they are. Others are put after the directory of the source file
// holding `span`: `src/lib.rs` and `../a.ftl` give `src/../a.ftl`. If the host knows no local file
// for the span, the expansion is aborted.
std::string invocation_relative_path_to_absolute(const Host& host, Span span, std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::optional<std::string> source = host.local_file(span);
  if (!source) abort_expansion(std::string(kUnwrapNone));
  // The source file's directory, as written; nothing is normalised.
  std::string dir;
  size_t slash = source->rfind('/');
  // For a source file directly under the root, such as `/lib.rs`, the slash itself is kept, as
  // cutting at 0 would turn the result into a relative path.
  if (slash != std::string::npos) dir = source->substr(0, slash == 0 ? 1 : slash);
  if (dir.empty()) return std::string(path);
  if (!dir.ends_with('/')) dir += '/';
  return dir + std::string(path);
}

// Variables come in order of appearance, the value's before those of the attributes, and a
// variable used twice is listed twice.
std::vector<std::string> variable_references(const fluent::Message& message) {
  std::vector<std::string> vars;
  auto collect = [&vars](const fluent::Expression& e) {
    if (const auto* v = e.as<fluent::VariableReference>()) vars.push_back(v->id.name);
  };
  if (message.value) each_top_level_expression(*message.value, collect);
  for (const fluent::Attribute& attr : message.attributes) each_top_level_expression(attr.value, collect);
  return vars;
}

// Builds the output shared by success and failure. `constants` lands inside `fluent_generated`,
// beside the `_subdiag` defaults, and `resource` must be an expression that fits a `&'static str`.
TokenStream finish(TokenStream constants, TokenStream resource) {
  static const TokenTemplate t(R"(
      #[doc = #d1]
      #[doc = #d2]
      pub static DEFAULT_LOCALE_RESOURCE: &'static str = #resource;

      #[allow(non_upper_case_globals)]
      #[doc(hidden)]
      #[doc = #d3]
      pub(crate) mod fluent_generated {
          #constants

          #[doc = #d4]
          #[doc = #d5]
          pub mod _subdiag {
              #subdiag
          }
      }
  )");
  return t.expand({
      {"d1", make_raw_str_literal(" Raw content of Fluent resource for this crate, generated by `fluent_messages` macro,")},
      {"d2", make_raw_str_literal(" imported by `tessoc_driver` to include all crates' resources in one bundle.")},
      {"d3", make_raw_str_literal(" Auto-generated constants for type-checked references to Fluent messages.")},
      {"d4", make_raw_str_literal(" Constants expected to exist by the diagnostic derive macros to use as default Fluent")},
      {"d5", make_raw_str_literal(" identifiers for different subdiagnostic kinds.")},
      {"resource", std::move(resource)},
      {"constants", std::move(constants)},
      {"subdiag", subdiag_defaults()},
  });
}

// Used after an error has been reported. Code that names DEFAULT_LOCALE_RESOURCE,
// `fluent_generated` or `_subdiag` still resolves, so the reported error isn't buried under
// unresolved names.
TokenStream failed(const TokenTree& crate_ident) {
  TokenStream empty;
  empty.push(make_str_literal(""));
  return finish(expand_template("pub mod #crate_ident {}", {{"crate_ident", crate_ident}}), std::move(empty));
}

TokenStream fluent_messages(Host& host, TokenStream input) { return fluent_messages(host, std::move(input), current_process()); }

TokenStream fluent_messages(Host& host, TokenStream input, const Process& process) {
  const std::string short_name = crate_short_name(process.crate_name);
  const std::string prefix = short_name + "_";
  // Holds the names of message and attribute constants together, because both kinds land in the
  // same module, where a repeated name would not compile.
  std::unordered_set<std::string> seen_constants;

  std::optional<syntax::LitStr> lit;
  std::string relative_path;
  try {
    // The input must be exactly one string literal. Anything else returns a compile error as the
    // expansion, and the host gets no diagnostic.
    lit = syntax::parse_whole<syntax::LitStr>(input);
    relative_path = syntax::string_value(*lit);
  } catch (const SpannedError& e) {
    return syntax::render_compile_error(e);
  }
  const Span resource_span = syntax::literal_span(*lit);
  const std::string absolute_path = invocation_relative_path_to_absolute(host, resource_span, relative_path);
  const TokenTree crate_ident = crate_ident_for(short_name, resource_span);
  Reporter report(host, resource_span);

  if (!valid_utf8(absolute_path)) abort_expansion(std::string(kUnwrapNone));
  // Registered before the read, so a file that can't be opened is tracked too.
  host.track_path(absolute_path);

  std::string text;
  std::string read_error;
  if (!read_file(absolute_path, text, read_error)) {
    report.error("could not open Fluent resource: " + read_error);
    return failed(crate_ident);
  }
  if (!valid_utf8(text)) {
    report.error("could not open Fluent resource: stream did not contain valid UTF-8");
    return failed(crate_ident);
  }

  // Fluent takes these literally, which is never what the author meant.
  static constexpr std::string_view kRejectedEscapes[] = {"\\n", "\\\"", "\\'"};
  bool rejected = false;
  for (std::string_view seq : kRejectedEscapes) {
    // Each occurrence gets its own error, grouped by sequence rather than by position. The search
    // resumes after the match, and the macro gives up only once the three sequences have been
    // looked for.
    for (size_t at = text.find(seq); at != std::string::npos; at = text.find(seq, at + seq.size())) {
      rejected = true;
      report.error("invalid escape `" + std::string(seq) + "` in Fluent resource", {},
                   "Fluent does not interpret these escape sequences (<" + std::string(kEscapeGuide) + ">)");
    }
  }
  if (rejected) return failed(crate_ident);

  fluent::ParseResult parsed = fluent::parse_fluent_resource(text);
  if (!parsed.errors.empty()) {
    // The host gets a single error at the path literal. The details, which point into the resource
    // itself, are rendered as snippets to stderr.
    report.error("could not parse Fluent resource", "see additional errors emitted");
    for (const fluent::ParseError& e : parsed.errors) {
      std::string title = e.display();
      if (!title.empty()) title[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[0])));
      // The snippet gets the last byte of the range rather than the one after it: 10 to 15 becomes
      // 10 to 14. An empty range keeps its start, so an end of 0 can't wrap around.
      size_t end = e.span.end > e.span.start ? e.span.end - 1 : e.span.start;
      snippet::Message m{snippet::Level::Error,
                         std::move(title),
                         {{text, relative_path, true, {{snippet::Level::Error, e.span.start, end, ""}}}}};
      process.write_stderr(snippet::render_snippet(m) + "\n\n");
    }
    return failed(crate_ident);
  }

  std::unordered_set<std::string> defined_messages;
  std::vector<std::pair<std::string, std::string>> message_references;  // (referenced, referring)
  TokenStream constants;

  for (const fluent::Entry& entry : parsed.resource.body) {
    const auto* msg = std::get_if<fluent::Message>(&entry);
    if (!msg) continue;
    const std::string& name = msg->id.name;
    // Recorded as spelled, dashes included, and before the duplicate check below, so that
    // references are matched against the Fluent name and not the constant's.
    defined_messages.insert(name);

    if (name.find('-') != std::string::npos)
      report.error("name `" + name + "` contains a '-' character", "replace any '-'s with '_'s");

    if (msg->value)
      each_top_level_expression(*msg->value, [&](const fluent::Expression& e) {
        if (const auto* r = e.as<fluent::MessageReference>()) message_references.emplace_back(r->id.name, name);
      });

    // The prefix test runs on the underscore form. In crate `tessoc_parse`, `bad-token` becomes
    // `bad_token`, lacks `parse_`, and the help suggests `parse_bad_token`. The constant is still
    // generated under the name as it stands.
    const std::string snake_name = replace_dashes(name);
    if (!snake_name.starts_with(prefix))
      report.error("name `" + name + "` does not start with the crate name",
                   "prepend `" + prefix + "` to the slug name: `" + prefix + snake_name + "`");

    // Two identifiers that differ only in '-' against '_' share a constant:
    // the first one keeps it.
    if (!seen_constants.insert(snake_name).second) continue;
    message_constant().expand_into(
        constants,
        {{"doc", make_str_literal("Constant referring to Fluent message `" + name + "` from `" + short_name + "`")},
         {"ident", make_ident(snake_name, resource_span)},
         {"name", make_str_literal(name)}});

    for (const fluent::Attribute& attr : msg->attributes) {
      const std::string& attr_name = attr.id.name;
      // The name comes from the crate and the attribute, not from the message: `.note` in crate
      // `parse` gives `parse_note`. A second message with a `.note` therefore adds nothing, and
      // its value would be the same, since only the attribute name is stored.
      std::string const_name = prefix + replace_dashes(attr_name);
      if (!seen_constants.insert(const_name).second) continue;
      if (attr_name.find('-') != std::string::npos)
        report.error("attribute `" + attr_name + "` contains a '-' character", "replace any '-'s with '_'s");
      attribute_constant().expand_into(
          constants, {{"doc", make_str_literal("Constant referring to Fluent message `" + name + "." + attr_name +
                                               "` from `" + short_name + "`")},
                      {"ident", make_ident(const_name, resource_span)},
                      {"attr", make_str_literal(attr_name)}});
    }

    std::vector<TokenTree> vars;
    for (const std::string& v : variable_references(*msg)) vars.push_back(make_str_literal(v));
    refs_constant().expand_into(constants, {{"refs", make_ident(snake_name + "_refs")}, {"vars", std::move(vars)}});
  }

  // Checked after the loop because a message may refer to one defined further down.
  for (const auto& [reference, name] : message_references)
    if (!defined_messages.contains(reference))
      report.error("referenced message `" + reference + "` does not exist (in message `" + name + "`)",
                   "you may have meant to use a variable reference (`{$" + reference + "}`)");

  // The bundle only finds entries defined twice; it borrows the resource.
  fluent::Bundle bundle("en-US");
  // A message defined twice got one constant above without complaint; the error for it comes from
  // here.
  for (const fluent::BundleError& e : bundle.add_resource(parsed.resource))
    report.error("overrides existing " + std::string(e.entry_kind_text()) + ": `" + e.id + "`");

  // include_str! resolves a relative path against the file it is written in, so it gets the path
  // as the user wrote it, with the literal's span, and not the absolute path used for reading.
  TokenStream resource = expand_template("include_str!(#path)", {{"path", make_str_literal(relative_path, resource_span)}});
  return finish(std::move(constants), std::move(resource));
}

}  // namespace tessoc::fluent_macro

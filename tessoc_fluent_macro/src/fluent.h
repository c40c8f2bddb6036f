// fluent_messages!("messages.ftl"): reads and checks a Fluent resource and
// expands into its text (`DEFAULT_LOCALE_RESOURCE`) and the module
// `fluent_generated` of message constants that the diagnostic derives name.
//
//   TokenStream out = fluent_macro::fluent_messages(host, input);
//
// Problems with the resource are host diagnostics at the path literal;
// parse errors are also rendered to standard error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fluent/fluent.h"
#include "plugin/host.h"
#include "tokens/token.h"

namespace tessoc::fluent_macro {

// What the macro takes from the process besides the host: the crate name
// as read from the environment (none when unset or not UTF-8) and where the
// rendered parse errors go.
struct Process {
  std::optional<std::string> crate_name;
  std::function<void(std::string_view)> write_stderr;
};

// TROVEK_CRATE_NAME from the process environment (not the host's tracked
// one) and the process's standard error.
Process current_process();

TokenStream fluent_messages(plugin::Host& host, TokenStream input);
TokenStream fluent_messages(plugin::Host& host, TokenStream input, const Process& process);

// The crate name without any "tessoc_"; "no_crate" when there is none.
std::string crate_short_name(const std::optional<std::string>& crate_name);

// An absolute path unchanged; otherwise the path beside the source file
// that holds `span`. Aborts when the host knows no such file.
std::string invocation_relative_path_to_absolute(const plugin::Host& host, Span span, std::string_view path);

// The names of the variables a message's value and attributes use, in order.
std::vector<std::string> variable_references(const fluent::Message& message);

// The whole output around the constants and the resource expression.
TokenStream finish(TokenStream constants, TokenStream resource);
// The output after a fatal problem: an empty module named after the crate.
TokenStream failed(const TokenTree& crate_ident);

}  // namespace tessoc::fluent_macro

// `current_tessoc_version!()`: `Self { major, minor, patch }` from the
// `CFG_RELEASE` variable, read through the host so that it is tracked.
#include "current_version.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "syntax/parse.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros {

namespace {

struct TessocVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t patch = 0;

  static std::optional<TessocVersion> parse_str(std::string_view text);
  // The version, or the text of why there is none.
  static std::variant<TessocVersion, std::string> parse_cfg_release(plugin::Host& host, std::string_view variable);
};

// What the language's `u16` parser accepts: an optional `+`, then one or
// more ASCII digits, leading zeros allowed.
std::optional<uint16_t> parse_u16(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(ch - '0');
    if (value > UINT16_MAX) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::optional<TessocVersion> TessocVersion::parse_str(std::string_view text) {
  // A `-` starts a suffix (`-nightly`, `-beta.2`) that plays no part.
  text = text.substr(0, text.find('-'));
  size_t dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  std::string_view major_text = text.substr(0, dot1);
  std::string_view rest = text.substr(dot1 + 1);
  size_t dot2 = rest.find('.');
  std::string_view minor_text = rest.substr(0, dot2);
  // The third piece keeps any further dots, so `1.2.3.4` fails on `3.4`.
  std::string_view patch_text = dot2 == std::string_view::npos ? std::string_view("0") : rest.substr(dot2 + 1);

  auto major = parse_u16(major_text);
  auto minor = parse_u16(minor_text);
  auto patch = parse_u16(patch_text);
  if (!major || !minor || !patch) return std::nullopt;
  return TessocVersion{*major, *minor, *patch};
}

std::variant<TessocVersion, std::string> TessocVersion::parse_cfg_release(plugin::Host& host,
                                                                          std::string_view variable) {
  plugin::EnvVar var = host.env_var(variable);
  if (!var.ok()) return var.error_message();
  if (auto version = parse_str(var.value())) return *version;
  return "failed to parse tessoc version: " + debug_str(var.value());
}

}  // namespace

TokenStream current_version(plugin::Host& host, TokenStream input) {
  static const TokenTemplate kVersion("Self { major: #major, minor: #minor, patch: #patch }");
  { TokenStream dropped = std::move(input); }  // the invocation's tokens are ignored

  constexpr std::string_view kVariable = "CFG_RELEASE";
  auto result = TessocVersion::parse_cfg_release(host, kVariable);
  if (auto* error = std::get_if<std::string>(&result)) {
    SpannedError err(Span::call_site(), std::string(kVariable) + " env var: " + *error);
    return syntax::render_compile_error(err);
  }
  const TessocVersion& v = std::get<TessocVersion>(result);
  return kVersion.expand({{"major", make_int_literal(v.major, "u16")},
                          {"minor", make_int_literal(v.minor, "u16")},
                          {"patch", make_int_literal(v.patch, "u16")}});
}

}  // namespace tessoc::macros

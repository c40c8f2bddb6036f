// The plug-in side of the interface: entry definitions and the table macro.
//
// A plug-in's lib.cpp lists its macros and exports the table:
//
//   TESSOC_PLUGIN_TABLE(
//       tessoc::plugin::function_like<"my_macro", &my_macro>(),
//       tessoc::plugin::attribute<"my_attr", &my_attr>(),
//       tessoc::plugin::derive<"MyDerive", &my_derive, "helper_a", "helper_b">());
//
// The runtime decodes the inputs, calls the function with a Host over the
// host's services, encodes the output and turns any exception into the
// call's failure, always with a message: an AbortExpansion's text, a
// standard exception's what(), else a fixed text naming the macro (which is
// why the name is a template argument: the trampoline must know it).
#pragma once

#include <cstddef>

#include "plugin/host.h"
#include "plugin/tessoc_plugin.h"
#include "tokens/token.h"

namespace tessoc::plugin {

using UnaryMacro = TokenStream (*)(Host&, TokenStream);
using AttributeMacro = TokenStream (*)(Host&, TokenStream args, TokenStream item);

namespace detail {

inline constexpr tessoc_plugin_shared kShared{TESSOC_PLUGIN_ABI_VERSION, "tessoc C++ runtime"};

void run_unary(UnaryMacro fn, const char* name, const tessoc_host_services* host, const tessoc_bytes* inputs,
               size_t count, tessoc_result* result) noexcept;
void run_attribute(AttributeMacro fn, const char* name, const tessoc_host_services* host,
                   const tessoc_bytes* inputs, size_t count, tessoc_result* result) noexcept;

// A string literal usable as a template argument, so that names and helper
// lists get static storage without naming an array.
template <size_t N>
struct Literal {
  char text[N];
  constexpr Literal(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <Literal... Names>
struct HelperList {
  static constexpr const char* items[] = {Names.text..., nullptr};
};

template <Literal Name, UnaryMacro F>
void call_unary(const tessoc_plugin_shared*, const tessoc_host_services* host, const tessoc_bytes* inputs,
                size_t count, tessoc_result* result) {
  run_unary(F, Name.text, host, inputs, count, result);
}

template <Literal Name, AttributeMacro F>
void call_attribute(const tessoc_plugin_shared*, const tessoc_host_services* host, const tessoc_bytes* inputs,
                    size_t count, tessoc_result* result) {
  run_attribute(F, Name.text, host, inputs, count, result);
}

}  // namespace detail

template <detail::Literal Name, UnaryMacro F, detail::Literal... Helpers>
constexpr tessoc_macro_entry derive() {
  return {TESSOC_KIND_DERIVE, Name.text, detail::HelperList<Helpers...>::items, sizeof...(Helpers),
          {&detail::kShared, &detail::call_unary<Name, F>}};
}

template <detail::Literal Name, AttributeMacro F>
constexpr tessoc_macro_entry attribute() {
  return {TESSOC_KIND_ATTRIBUTE, Name.text, nullptr, 0, {&detail::kShared, &detail::call_attribute<Name, F>}};
}

template <detail::Literal Name, UnaryMacro F>
constexpr tessoc_macro_entry function_like() {
  return {TESSOC_KIND_FUNCTION, Name.text, nullptr, 0, {&detail::kShared, &detail::call_unary<Name, F>}};
}

// The live host over the C services of one call.
class LiveHost final : public Host {
 public:
  explicit LiveHost(const tessoc_host_services& services) : s_(services) {}
  std::optional<Span> join(Span a, Span b) const override;
  std::optional<std::string> local_file(Span span) const override;
  void emit(const Diagnostic& diagnostic) override;
  EnvVar env_var(std::string_view name) override;
  void track_path(std::string_view path) override;
  bool is_available() const override;
  bool times_phases() const override;
  void add_phase_time(uint32_t phase, uint64_t ns) override;

 private:
  const tessoc_host_services& s_;
};

}  // namespace tessoc::plugin

extern "C" TESSOC_PLUGIN_EXPORT const tessoc_registration tessoc_plugin_registration;

// Defines the plug-in's registration table from its entries, in order.
#define TESSOC_PLUGIN_TABLE(...)                                                                     \
  namespace {                                                                                        \
  constexpr tessoc_macro_entry tessoc_plugin_entries_[] = {__VA_ARGS__};                             \
  }                                                                                                  \
  extern "C" TESSOC_PLUGIN_EXPORT const tessoc_registration tessoc_plugin_registration = {           \
      TESSOC_PLUGIN_ABI_VERSION, sizeof(tessoc_macro_entry), tessoc_plugin_entries_,                 \
      sizeof(tessoc_plugin_entries_) / sizeof(tessoc_plugin_entries_[0])}

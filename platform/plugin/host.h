// What a macro may ask of the host that runs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/diagnostic.h"
#include "tokens/span.h"

namespace tessoc::plugin {

// The outcome of a tracked environment read: a value, or why there is none.
class EnvVar {
 public:
  static EnvVar found(std::string value) { return EnvVar(Kind::Found, std::move(value)); }
  static EnvVar not_present() { return EnvVar(Kind::NotPresent, {}); }
  // The value was set but is not UTF-8; `raw` keeps its bytes.
  static EnvVar not_unicode(std::string raw) { return EnvVar(Kind::NotUnicode, std::move(raw)); }
  // Sorts raw bytes from the environment into found or not unicode.
  static EnvVar from_raw(std::string raw);

  bool ok() const { return kind_ == Kind::Found; }
  bool not_present_error() const { return kind_ == Kind::NotPresent; }
  bool not_unicode_error() const { return kind_ == Kind::NotUnicode; }
  const std::string& value() const { return bytes_; }  // the value when ok(), else the raw bytes
  // How the failure reads; empty when ok().
  std::string error_message() const;

 private:
  enum class Kind { Found, NotPresent, NotUnicode };
  EnvVar(Kind kind, std::string bytes) : kind_(kind), bytes_(std::move(bytes)) {}
  Kind kind_;
  std::string bytes_;
};

// Quoted rendering of raw bytes: valid UTF-8 as escaped text, every other
// byte as \xNN.
std::string debug_bytes(std::string_view raw);

// Every macro function receives the host of its invocation.
class Host {
 public:
  virtual ~Host() = default;

  // The span of the invocation; tokens made without another span carry it.
  Span call_site() const { return Span::call_site(); }
  // The smallest span covering both, or none if they lie in different files.
  virtual std::optional<Span> join(Span a, Span b) const = 0;
  // The local path of the file containing the span, or none.
  virtual std::optional<std::string> local_file(Span span) const = 0;
  // Reports the diagnostic with its notes and helps at once; expansion goes on.
  virtual void emit(const Diagnostic& diagnostic) = 0;
  // The host's value of the variable if it supplies one, else the process
  // environment's; the host records the read.
  virtual EnvVar env_var(std::string_view name) = 0;
  // Records the file as an input of the compilation.
  virtual void track_path(std::string_view path) = 0;
  // True only inside a live expansion.
  virtual bool is_available() const = 0;
  // True when the host collects phase times (tessoc-expand --time-phases).
  virtual bool times_phases() const { return false; }
  // Adds `ns` nanoseconds to a TESSOC_PHASE_ phase of this call.
  virtual void add_phase_time(uint32_t /*phase*/, uint64_t /*ns*/) {}
};

// Times its scope into one phase, reading the clock only when the host
// collects phase times:  { PhaseTimer t(host, TESSOC_PHASE_PARSE); ... }
class PhaseTimer {
 public:
  PhaseTimer(Host& host, uint32_t phase) : host_(host.times_phases() ? &host : nullptr), phase_(phase) {
    if (host_) start_ = std::chrono::steady_clock::now();
  }
  ~PhaseTimer() { stop(); }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;
  void stop() {
    if (!host_) return;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    host_->add_phase_time(phase_, static_cast<uint64_t>(ns.count()));
    host_ = nullptr;
  }

 private:
  Host* host_;
  uint32_t phase_;
  std::chrono::steady_clock::time_point start_;
};

// The host outside any expansion, for unit tests and tools: the process
// environment, no local files, diagnostics and tracked paths kept for
// inspection.
class OfflineHost final : public Host {
 public:
  std::optional<Span> join(Span a, Span b) const override;
  std::optional<std::string> local_file(Span) const override { return std::nullopt; }
  void emit(const Diagnostic& diagnostic) override { diagnostics_.push_back(diagnostic); }
  EnvVar env_var(std::string_view name) override;
  void track_path(std::string_view path) override { tracked_paths_.emplace_back(path); }
  bool is_available() const override { return false; }

  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
  const std::vector<std::string>& tracked_paths() const { return tracked_paths_; }

 private:
  std::vector<Diagnostic> diagnostics_;
  std::vector<std::string> tracked_paths_;
};

}  // namespace tessoc::plugin

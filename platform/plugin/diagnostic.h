// A diagnostic as macros build it and hosts report it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tokens/span.h"

namespace tessoc::plugin {

enum class Level { Error, Warning, Note, Help };

struct DiagnosticPart {
  Level level;
  std::optional<Span> span;
  std::string message;
};

// The main message first, then notes, span notes and helps in the order
// they were added. Reported at once by Host::emit.
class Diagnostic {
 public:
  static Diagnostic spanned(Span span, Level level, std::string message) {
    Diagnostic d;
    d.parts_.push_back({level, span, std::move(message)});
    return d;
  }

  Diagnostic& note(std::string message) { return add(Level::Note, std::nullopt, std::move(message)); }
  Diagnostic& span_note(Span span, std::string message) { return add(Level::Note, span, std::move(message)); }
  Diagnostic& help(std::string message) { return add(Level::Help, std::nullopt, std::move(message)); }
  Diagnostic& span_help(Span span, std::string message) { return add(Level::Help, span, std::move(message)); }

  Level level() const { return parts_.front().level; }
  Span span() const { return *parts_.front().span; }
  const std::string& message() const { return parts_.front().message; }
  // parts()[0] is the main message.
  const std::vector<DiagnosticPart>& parts() const { return parts_; }

  // Used when a host rebuilds a diagnostic from its parts.
  static Diagnostic from_parts(std::vector<DiagnosticPart> parts) {
    Diagnostic d;
    d.parts_ = std::move(parts);
    return d;
  }

 private:
  Diagnostic() = default;
  Diagnostic& add(Level level, std::optional<Span> span, std::string message) {
    parts_.push_back({level, span, std::move(message)});
    return *this;
  }

  std::vector<DiagnosticPart> parts_;
};

}  // namespace tessoc::plugin

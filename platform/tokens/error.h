// Errors attached to spans: what every parse and every check reports.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tokens/span.h"

namespace tessoc {

struct SpannedMessage {
  Span span;
  std::string message;
};

// One or more messages, each at its span. Thrown by the parser and caught
// by each macro entry, which renders it as compile errors.
class SpannedError {
 public:
  SpannedError(Span span, std::string message) { messages_.push_back({span, std::move(message)}); }

  // Appends the other error's messages after this one's.
  void combine(SpannedError other) {
    for (auto& m : other.messages_) messages_.push_back(std::move(m));
  }

  const std::string& message() const { return messages_.front().message; }
  Span span() const { return messages_.front().span; }
  const std::vector<SpannedMessage>& messages() const { return messages_; }

 private:
  std::vector<SpannedMessage> messages_;
};

}  // namespace tessoc

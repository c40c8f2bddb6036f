// Diagnostics as the Rust compiler prints them for people.
#pragma once

#include <ostream>

#include "plugin/diagnostic.h"
#include "tokens/span.h"

namespace tessoc::host {

class Reporter {
 public:
  Reporter(const SourceMap& sources, std::ostream& out) : sources_(sources), out_(out) {}

  void report(const plugin::Diagnostic& diagnostic);
  int error_count() const { return errors_; }

 private:
  const SourceMap& sources_;
  std::ostream& out_;
  int errors_ = 0;
};

}  // namespace tessoc::host

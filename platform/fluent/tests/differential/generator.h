// Random Fluent resources for the differential test against the reference
// parser, written from the Fluent grammar: messages, terms, attributes, every
// inline and select-expression form, the three comment kinds, blank-line and
// indentation rules, CRLF, tabs, escapes, and broken lines that must become
// Junk. Every resource is valid UTF-8, so both parsers read the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fluent_test {

// splitmix64: the same sequence for a seed on every platform and library,
// unlike the standard distributions.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in [0, n) for test data; 0 when n is 0.
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }
  bool percent(unsigned p) { return below(100) < p; }

 private:
  uint64_t state_;
};

// One resource of a few entries. The same seed gives the same resources.
std::string generate_resource(Rng& rng);

}  // namespace fluent_test

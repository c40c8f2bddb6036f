// Lexer throughput on a large generated Rust file or a given one (and the
// printers', for comparison). Not a test: prints MB/s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace {

// One module's worth of varied code; `N` is replaced so names differ.
const char* const kChunk = R"RUST(
/// Documentation for item N, with `code` and "quotes".
#[derive(Clone, Debug, PartialEq)]
pub struct ThingN<'a, T: Clone + 'a> {
    name: &'a str,
    values: Vec<T>,
    flags: u32,
}

impl<'a, T: Clone + 'a> ThingN<'a, T> {
    pub fn new(name: &'a str) -> Self {
        Self { name, values: Vec::with_capacity(16), flags: 0xFFFF_FF00 }
    }

    // A plain comment that the lexer skips.
    pub fn compute(&mut self, input: &[u8]) -> Result<u64, String> {
        let mut total = 0u64;
        for (i, b) in input.iter().enumerate() {
            total = total.wrapping_mul(31).wrapping_add(*b as u64 + i as u64);
            if total > 1_000_000_007 { total %= 1_000_000_007; }
        }
        let ratio = 1.5e3 * (total as f64) / 2.0;
        let text = "escaped \"string\" with \n newline and \u{2764}";
        let raw = r#"raw "string" here"#;
        let ch = '\'';
        match self.flags {
            0 => Err(format!("no flags for {}", self.name)),
            1..=9 => Ok(total + ratio as u64),
            _ => Ok(text.len() as u64 + raw.len() as u64 + ch as u64),
        }
    }
}
/* A block comment /* nested */ between items. */
)RUST";

// Appends whole copies of the chunk until the text reaches `target`, so the result ends on a
// complete item and may run past the target by less than one copy. A target of 0 gives an empty
// string.
std::string generate(size_t target) {
  std::string out;
  // The extra 4096 bytes leave room for the last copy's overshoot, so the string need not grow
  // while it is filled.
  out.reserve(target + 4096);
  std::string chunk = kChunk;
  for (size_t n = 0; out.size() < target; ++n) {
    std::string id = std::to_string(n);
    for (char c : chunk) {
      // Every capital `N` in the chunk is a placeholder, so `ThingN` becomes `Thing0`, then
      // `Thing1`. Text added to the chunk must not use that letter for anything else.
      if (c == 'N') {
        out += id;
      } else {
        out.push_back(c);
      }
    }
  }
  return out;
}

// Keeps the fastest run, since interruptions by other work can only make a run slower. With `runs`
// at 0 the starting value 1e100 comes back.
template <typename F>
double best_seconds(int runs, F f) {
  double best = 1e100;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

// lexer_bench [MB]: a generated file of that size; lexer_bench FILE.rs: that file.
int main(int argc, char** argv) {
  std::string arg = argc > 1 ? argv[1] : "32";
  std::string text;
  // An argument of digits alone is a size in units of 2^20 bytes: "32" gives 32 << 20 = 33554432.
  // To read a file whose name is all digits, pass it with a path, as in `./123`.
  if (arg.find_first_not_of("0123456789") == std::string::npos) {
    text = generate(static_cast<size_t>(std::atoi(arg.c_str())) << 20);
  } else {
    std::ifstream in(arg, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  double size_mb = static_cast<double>(text.size()) / (1 << 20);

  // Timed without freeing: each run's trees are dropped after the clock stops.
  size_t count = 0;
  tessoc::LexResult kept;
  double lex_s = 1e100;
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    tessoc::LexResult r = tessoc::lex(text, 1);
    auto t1 = std::chrono::steady_clock::now();
    lex_s = std::min(lex_s, std::chrono::duration<double>(t1 - t0).count());
    if (!r.ok()) {
      std::fprintf(stderr, "unexpected lex error: %s\n", r.errors[0].message.c_str());
      return 1;
    }
    // The count must be read before the move below empties `r`. A group counts as one tree,
    // whatever it holds.
    count = r.tokens.size();
    // Keeps the last run's tokens alive as input for the printers.
    kept = std::move(r);
  }
  std::printf("input: %.1f MB, %zu top-level trees\n", size_mb, count);
  std::printf("lex:          %8.1f MB/s\n", size_mb / lex_s);

  size_t printed = 0;
  // Storing the size uses the printed text. Unlike in the lexing loop, freeing the result falls
  // inside the timed call.
  double plain_s = best_seconds(3, [&] { printed = tessoc::print_tokens(kept.tokens).size(); });
  std::printf("print_tokens: %8.1f MB/s of input (%zu bytes out)\n", size_mb / plain_s, printed);
  double pretty_s = best_seconds(3, [&] { printed = tessoc::print_pretty(kept.tokens).size(); });
  std::printf("print_pretty: %8.1f MB/s of input (%zu bytes out)\n", size_mb / pretty_s, printed);
  return 0;
}

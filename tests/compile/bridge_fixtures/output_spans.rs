// plugins: tessoc_test_macros
// An error that the compiler finds in a macro's output points at the
// user's token that the output carries, as for a macro written in Rust:
// spans go back to the compiler's own.
// expect-stderr: error[E0425]: cannot find value `missing` in this scope
// expect-location: 12:23
// expect-stderr: error[E0308]: mismatched types
// expect-location: 13:24
#![allow(dead_code)]
use tessoc_test_macros::echo;
echo! {
    const SMALL: u8 = missing;
    fn text() -> u32 { "text" }
}

fn main() {}

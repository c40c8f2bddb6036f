// plugins: tessoc_index_macros
// stubs: tessoc_index
// expect-rustc-error: error[E0080]: evaluation panicked: assertion failed: value <= 100
// expect-rustc-error: const TOO_BIG: Small = Small::from_u32(101);
// Negative: an index constant above the maximum does not compile, because
// from_u32's assertion fails in constant evaluation.
#[macro_use]
extern crate tessoc_host_attrs;

use tessoc_index_macros::newtype_index;

newtype_index! {
    #[max = 100]
    struct Small {
        const FINE = 100;
        const TOO_BIG = 101;
    }
}

fn main() {
    let _ = (FINE, TOO_BIG);
}

// plugins: tessoc_test_macros
// An error that a macro makes at a token's span points at that token,
// whatever its kind, a group spanning its delimiters.
// expect-error: spanned here
// expect-location: 15:16
// expect-location: 17:5
// expect-location: 18:16
// expect-location: 19:26
// expect-location: 20:16
// expect-location: 21:16
// expect-location: 23:5
#![allow(dead_code)]
use tessoc_test_macros::spanned_error;

spanned_error!(r#raw);
spanned_error!(
    'x');
spanned_error!(cr##"c"##);
spanned_error!(/* gap */ 1.5e3f64);
spanned_error!(<<=);
spanned_error!({ a b });
spanned_error!(
    (
        nested
    )
);

fn main() {}

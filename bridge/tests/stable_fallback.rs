// Built by stable.sh with the plain-stable bridge: errors become
// compile_error! at their span with notes and helps in the text, the
// environment is the process's.
use tessoc_test_macros::*;

emit_diag!(alpha beta gamma);
const HOME: &str = env_probe!("TESSOC_BRIDGE_PROBE");
const _: () = assert!(HOME.len() == 5);
fail!("it broke");

fn main() {}

// Builds the C++ plug-in tessoc_test_macros and links it into this crate.
include!("../plugin_build.rs");

fn main() {
    build_plugin("tessoc_test_macros", &["tests/plugin"]);
}

// Builds the C++ plug-in tessoc_macros and links it into this crate.
include!("../plugin_build.rs");

fn main() {
    build_plugin("tessoc_macros", &["tessoc_macros"]);
}

// Builds the C++ plug-in tessoc_fluent_macro and links it into this crate.
include!("../plugin_build.rs");

fn main() {
    build_plugin("tessoc_fluent_macro", &["tessoc_fluent_macro"]);
}

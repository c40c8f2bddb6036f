// Builds the C++ plug-in tessoc_type_ir_macros and links it into this crate.
include!("../plugin_build.rs");

fn main() {
    build_plugin("tessoc_type_ir_macros", &["tessoc_type_ir_macros"]);
}

// Finds out whether the compiler lets the bridge use the unstable proc_macro
// APIs (a nightly compiler, or RUSTC_BOOTSTRAP=1), and names the directory
// where the proc-macro crates build the C++ plug-ins.
use std::env;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

// Every unstable API the bridge calls, so that a renamed one turns the
// bridge to its stable fallbacks instead of breaking its build.
const PROBE: &str = r#"
#![feature(proc_macro_diagnostic, proc_macro_tracked_env, proc_macro_tracked_path, proc_macro_span)]
extern crate proc_macro;
use proc_macro::{Diagnostic, Level, Span};
pub fn probe(s: Span) {
    let _: Option<Span> = s.join(s);
    let _: String = s.file();
    let _: Result<String, std::env::VarError> = proc_macro::tracked::env_var("X");
    proc_macro::tracked::path("x");
    Diagnostic::spanned(s, Level::Error, "e").span_note(s, "n").note("n").span_help(s, "h").help("h")
        .span_warning(s, "w").warning("w").span_error(s, "e").error("e").emit();
    let _ = Diagnostic::new(Level::Warning, "w");
}
"#;

fn main() {
    println!("cargo:rustc-check-cfg=cfg(tessoc_nightly)");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    if unstable_apis(&out) {
        println!("cargo:rustc-cfg=tessoc_nightly");
    }
    // One C++ build per profile, shared by the crates of this workspace.
    println!("cargo:build_dir={}", out.join("cmake").display());
}

fn unstable_apis(out: &PathBuf) -> bool {
    let src = out.join("unstable_probe.rs");
    if fs::write(&src, PROBE).is_err() {
        return false;
    }
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    Command::new(rustc)
        .args(["--crate-type", "lib", "--emit", "metadata", "--crate-name", "tessoc_unstable_probe", "--out-dir"])
        .arg(out)
        .arg(&src)
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .map(|s| s.success())
        .unwrap_or(false)
}

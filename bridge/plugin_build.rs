// Build-script code of the proc-macro crates, included by each build.rs:
// builds the crate's plug-in as a static archive with CMake and links it.
//
// The C++ build directory is TESSOC_CMAKE_BUILD_DIR when set (an existing
// build of this repository, configured with its tests or asked for the
// bundle targets; CTest uses its own), else one directory per cargo profile
// under the target directory, configured here on first use. A lock file
// serialises the crates that build in it at the same time.

use std::env;
use std::fs::{self, File};
use std::path::PathBuf;
use std::process::Command;

#[allow(dead_code)]
fn build_plugin(plugin: &str, sources: &[&str]) {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest.join("../..");
    let root = root.canonicalize().unwrap_or(root);
    for p in ["CMakeLists.txt", "platform", "bridge/CMakeLists.txt"].iter().chain(sources) {
        println!("cargo:rerun-if-changed={}", root.join(p).display());
    }
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=../plugin_build.rs");
    println!("cargo:rerun-if-env-changed=TESSOC_CMAKE_BUILD_DIR");

    let given = env::var_os("TESSOC_CMAKE_BUILD_DIR").filter(|d| !d.is_empty());
    let dir = match &given {
        Some(d) => PathBuf::from(d),
        None => PathBuf::from(env::var_os("DEP_TESSOC_PLUGINS_BUILD_DIR").expect("tessoc_bridge's build directory")),
    };
    fs::create_dir_all(&dir).unwrap_or_else(|e| panic!("cannot create {}: {e}", dir.display()));
    let lock = File::create(dir.join("tessoc-bridge.lock"))
        .unwrap_or_else(|e| panic!("cannot create the lock file in {}: {e}", dir.display()));
    lock.lock().unwrap_or_else(|e| panic!("cannot lock {}: {e}", dir.display()));

    let cmake = env::var_os("CMAKE").unwrap_or_else(|| "cmake".into());
    // Written once a configuration succeeded; an interrupted one is redone.
    let configured = dir.join("tessoc-bridge.configured");
    if given.is_none() && !configured.exists() {
        let mut configure = Command::new(&cmake);
        configure.arg("-S").arg(&root).arg("-B").arg(&dir).args(["-DCMAKE_BUILD_TYPE=Release", "-DTESSOC_TESTS=OFF"]);
        run(configure, "configuring the C++ plug-ins");
        File::create(&configured).unwrap_or_else(|e| panic!("cannot write {}: {e}", configured.display()));
    }
    let target = format!("{plugin}_plugin_bundle");
    let jobs = env::var("NUM_JOBS").unwrap_or_else(|_| "4".into());
    let mut build = Command::new(&cmake);
    build.arg("--build").arg(&dir).args(["--target", &target, "-j", &jobs]);
    run(build, &format!("building the C++ plug-in {plugin}"));
    drop(lock);

    println!("cargo:rustc-link-search=native={}", dir.join("bridge/lib").display());
    println!("cargo:rustc-link-lib=static={plugin}_plugin");
    println!("cargo:rustc-link-lib=dylib=stdc++");
}

fn run(mut command: Command, what: &str) {
    let out = command.output().unwrap_or_else(|e| panic!("{what}: cannot run {command:?}: {e} (is CMake installed?)"));
    if !out.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&out.stdout));
        eprintln!("{}", String::from_utf8_lossy(&out.stderr));
        panic!("{what}: {command:?} failed ({})", out.status);
    }
}


//! `ty::print`: descriptions are printed with full paths inside
//! `with_no_trimmed_paths!`, which a fixture can observe through
//! `no_trimmed_paths()`.

use std::cell::Cell;

thread_local! {
    static NO_TRIMMED_PATHS: Cell<bool> = const { Cell::new(false) };
}

/// Whether the code runs inside `with_no_trimmed_paths!`.
pub fn no_trimmed_paths() -> bool {
    NO_TRIMMED_PATHS.with(|f| f.get())
}

#[doc(hidden)]
pub fn run_with_no_trimmed_paths<R>(f: impl FnOnce() -> R) -> R {
    let outer = NO_TRIMMED_PATHS.with(|c| c.replace(true));
    let r = f();
    NO_TRIMMED_PATHS.with(|c| c.set(outer));
    r
}

#[doc(hidden)]
#[macro_export]
macro_rules! __ty_print_with_no_trimmed_paths {
    ($e:expr) => {
        $crate::ty::print::run_with_no_trimmed_paths(|| $e)
    };
}

pub use crate::__ty_print_with_no_trimmed_paths as with_no_trimmed_paths;

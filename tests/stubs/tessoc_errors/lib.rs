//! Host diagnostics crate: the items that generated code names, one module
//! per area, each re-exported here.
//! stub-deps: tessoc_span

mod messages;
pub use messages::*;

mod diag;
pub use diag::*;

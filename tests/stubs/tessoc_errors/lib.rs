//! Host diagnostics crate: the items that generated code names, one module
//! per area, each re-exported here.

mod messages;
pub use messages::*;

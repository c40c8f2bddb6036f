//! `tessoc_middle::ty`: one submodule per family of derives.

pub mod codec;
pub mod print;
mod traversal;
pub use traversal::*;
mod region;
pub use region::Region;

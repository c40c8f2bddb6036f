//! `tessoc_middle::ty`: one submodule per family of derives.

pub mod codec;
mod traversal;
pub use traversal::*;

//! Host data structures that generated code names.

pub mod stable_hasher;

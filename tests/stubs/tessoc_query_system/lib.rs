//! Host query-system items that generated code names.

pub mod ich;

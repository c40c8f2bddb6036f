//! Host type-layer items that generated code names, one module per file
//! under `ty/` so that each family of derives adds its own.
//! stub-deps: tessoc_serialize tessoc_span

pub mod ty;

//! The tessoc_index_macros plug-in, run by the compiler.
tessoc_bridge::plugin! {
    function newtype_index;
}

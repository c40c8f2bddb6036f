//! The tessoc_fluent_macro plug-in, run by the compiler.
tessoc_bridge::plugin! {
    function fluent_messages;
}

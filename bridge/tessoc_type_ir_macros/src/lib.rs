//! The tessoc_type_ir_macros plug-in, run by the compiler.
tessoc_bridge::plugin! {
    derive TypeVisitable_Generic(type_visitable);
    derive TypeFoldable_Generic(type_foldable);
    derive Lift_Generic;
    derive GenericTypeVisitable;
}

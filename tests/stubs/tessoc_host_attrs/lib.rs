//! The layout and lint attributes that index types carry mean something
//! only to the real host compiler; here they accept anything and change
//! nothing, so that the generated code compiles.
//! stub-crate-type: proc-macro

extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn tessoc_layout_scalar_valid_range_end(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro_attribute]
pub fn tessoc_pass_by_value(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

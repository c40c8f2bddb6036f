//! The code shared by the tessoc proc-macro crates. Each crate links one C++
//! plug-in and declares its table with [`plugin!`]; every invocation goes
//! to the plug-in unchanged: the inputs are encoded in one pass, the entry
//! is called with host services made of the compiler's own, and its answer
//! is decoded in one pass back into compiler tokens.
#![cfg_attr(
    tessoc_nightly,
    feature(proc_macro_diagnostic, proc_macro_tracked_env, proc_macro_tracked_path, proc_macro_span)
)]

extern crate proc_macro;

mod call;
mod decode;
mod encode;
pub mod ffi;
mod services;
mod spans;
mod times;

pub use call::call;

/// Declares the crate's macros, one line per entry of its plug-in's table:
///
/// ```ignore
/// tessoc_bridge::plugin! {
///     function symbols;
///     attribute extension;
///     derive HashStable(stable_hasher);
/// }
/// ```
///
/// The crate's build script links the plug-in, whose table symbol the
/// expansion names.
#[macro_export]
macro_rules! plugin {
    ($($kind:ident $name:ident $(($($helper:ident),* $(,)?))?;)*) => {
        extern "C" {
            static tessoc_plugin_registration: $crate::ffi::Registration;
        }

        fn __tessoc_call<const N: usize>(
            kind: u32,
            name: &'static str,
            inputs: [::proc_macro::TokenStream; N],
        ) -> ::proc_macro::TokenStream {
            // SAFETY: the linked plug-in's table, immutable static data.
            let table = unsafe { &tessoc_plugin_registration };
            $crate::call(table, module_path!(), kind, name, inputs)
        }

        $( $crate::plugin!(@entry $kind $name $(($($helper),*))?); )*
    };
    (@entry derive $name:ident $(($($helper:ident),*))?) => {
        #[proc_macro_derive($name $(, attributes($($helper),*))?)]
        #[allow(non_snake_case)]
        pub fn $name(item: ::proc_macro::TokenStream) -> ::proc_macro::TokenStream {
            __tessoc_call($crate::ffi::KIND_DERIVE, stringify!($name), [item])
        }
    };
    (@entry attribute $name:ident) => {
        #[proc_macro_attribute]
        pub fn $name(args: ::proc_macro::TokenStream, item: ::proc_macro::TokenStream) -> ::proc_macro::TokenStream {
            __tessoc_call($crate::ffi::KIND_ATTRIBUTE, stringify!($name), [args, item])
        }
    };
    (@entry function $name:ident) => {
        #[proc_macro]
        pub fn $name(input: ::proc_macro::TokenStream) -> ::proc_macro::TokenStream {
            __tessoc_call($crate::ffi::KIND_FUNCTION, stringify!($name), [input])
        }
    };
}

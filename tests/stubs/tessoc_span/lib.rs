//! Host span-aware coder traits: the bounds of `Encodable`, `Decodable` and
//! `BlobDecodable`. The in-memory coders implement all of them.
//! stub-deps: tessoc_serialize tessoc_data_structures

use tessoc_serialize::{Decoder, Encoder, MemDecoder, MemEncoder};

pub trait SpanEncoder: Encoder {}
pub trait SpanDecoder: Decoder {}
pub trait BlobDecoder: Decoder {}

impl SpanEncoder for MemEncoder {}
impl SpanDecoder for MemDecoder<'_> {}
impl BlobDecoder for MemDecoder<'_> {}

mod span;
pub use span::{MultiSpan, Span};
mod span_impls;

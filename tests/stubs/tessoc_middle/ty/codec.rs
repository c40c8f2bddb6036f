//! Type-context coder traits: the bounds of `TyEncodable` and
//! `TyDecodable`, and decoding through a reference.

use tessoc_serialize::{MemDecoder, MemEncoder};
use tessoc_span::{SpanDecoder, SpanEncoder};

pub trait TyEncoder<'tcx>: SpanEncoder {}
pub trait TyDecoder<'tcx>: SpanDecoder {}

impl<'tcx> TyEncoder<'tcx> for MemEncoder {}
impl<'tcx> TyDecoder<'tcx> for MemDecoder<'_> {}

/// Decodes a value that the type context owns, handing out a reference.
pub trait RefDecodable<'tcx, D: TyDecoder<'tcx>> {
    fn decode(d: &mut D) -> &'tcx Self;
}

//! What the host implements for its spans, so that items holding a span
//! can derive serialization and stable hashing.

use tessoc_data_structures::stable_hasher::{HashStable, StableHasher};
use tessoc_serialize::{Decodable, Encodable};

use crate::{Span, SpanDecoder, SpanEncoder};

impl<E: SpanEncoder> Encodable<E> for Span {
    fn encode(&self, e: &mut E) {
        e.emit_u32(self.lo);
        e.emit_u32(self.hi);
    }
}

impl<D: SpanDecoder> Decodable<D> for Span {
    fn decode(d: &mut D) -> Self {
        let lo = d.read_u32();
        Span { lo, hi: d.read_u32() }
    }
}

impl<CTX: ?Sized> HashStable<CTX> for Span {
    fn hash_stable(&self, _: &mut CTX, hasher: &mut StableHasher) {
        hasher.record("span", format!("{}..{}", self.lo, self.hi));
    }
}

// plugins: tessoc_index_macros
// stubs: tessoc_index tessoc_serialize
// rustc-env: RUSTC_BOOTSTRAP=1
// rustc-flags: --cfg 'feature="nightly"'
// `gate_tessoc_only` with the crate feature `nightly` on (compiled with
// `--cfg feature="nightly"` and RUSTC_BOOTSTRAP=1, as the host compiler's
// own crates are): the Step and serialization impls and both host attributes
// are present.
#![feature(step_trait)]

#[macro_use]
extern crate tessoc_host_attrs;

use tessoc_index_macros::newtype_index;
use tessoc_serialize::{Decodable, Encodable, MemDecoder, MemEncoder};

newtype_index! {
    #[gate_tessoc_only]
    #[orderable]
    #[encodable]
    pub struct Gated { const G = 3; }
}

fn main() {
    let all: Vec<u32> = (Gated::ZERO..G).map(Gated::as_u32).collect();
    assert_eq!(all, vec![0, 1, 2]);
    let mut enc = MemEncoder::default();
    G.encode(&mut enc);
    assert_eq!(enc.data, vec![3, 0, 0, 0]);
    assert_eq!(Gated::decode(&mut MemDecoder::new(&enc.data)), G);
}

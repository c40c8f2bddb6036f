// plugins: tessoc_index_macros
// stubs: tessoc_index tessoc_serialize
// `gate_tessoc_only` without the crate feature `nightly`: the Step and
// serialization impls and the two host attributes are left out. The
// fixture enables no unstable feature and its root module sees no attribute
// stubs, so a Step impl or a host attribute that slipped through fails to
// compile.
use std::marker::PhantomData;
use tessoc_index_macros::newtype_index;
use tessoc_serialize::MemEncoder;

newtype_index! {
    #[gate_tessoc_only]
    #[orderable]
    #[encodable]
    pub struct Gated { const G = 3; }
}

// Not gated, for comparison. Only its module sees the attribute stubs.
mod open {
    extern crate tessoc_host_attrs;
    use tessoc_host_attrs::{tessoc_layout_scalar_valid_range_end, tessoc_pass_by_value};
    tessoc_index_macros::newtype_index! {
        #[encodable]
        pub struct Open {}
    }
}

// Whether T implements Encodable, by autoref: the impl for `Probe<T>` wins
// when its bound holds, the one for `&Probe<T>` otherwise.
struct Probe<T>(PhantomData<T>);
trait Encodes {
    fn encodable(&self) -> bool {
        true
    }
}
impl<T: tessoc_serialize::Encodable<MemEncoder>> Encodes for Probe<T> {}
trait DoesNotEncode {
    fn encodable(&self) -> bool {
        false
    }
}
impl<T> DoesNotEncode for &Probe<T> {}

fn main() {
    assert!((&Probe::<open::Open>(PhantomData)).encodable());
    assert!(!(&Probe::<Gated>(PhantomData)).encodable());
    // Everything that is never gated is there.
    assert!(Gated::from_u32(1) < G);
    assert_eq!(format!("{:?}", G + 1), "4");
    assert_eq!(<Gated as tessoc_index::Idx>::index(G), 3);
    assert_eq!(u32::from(Gated::from(7usize)), 7);
}

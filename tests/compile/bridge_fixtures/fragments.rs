// plugins: tessoc_macros tessoc_index_macros tessoc_test_macros
// stubs: tessoc_serialize tessoc_span tessoc_index tessoc_test_support tessoc_host_attrs
// Fragments that a macro_rules! macro captures (`$t:ty`, `$e:expr`) reach
// our macros inside invisible groups: a derive reads field types in them,
// newtype_index! a constant's value, and a macro hands them back.
#[macro_use]
extern crate tessoc_host_attrs;

use tessoc_index_macros::newtype_index;
use tessoc_macros::{Decodable, Encodable};
use tessoc_serialize::{Decodable, Encodable, MemDecoder, MemEncoder};
use tessoc_test_macros::{echo, CountFields};
use tessoc_test_support::FieldCount;

macro_rules! coded {
    ($name:ident, $t:ty, $u:ty) => {
        #[derive(Encodable, Decodable, CountFields, Debug, PartialEq)]
        struct $name {
            a: $t,
            b: Vec<$u>,
            #[count_skip]
            c: $t,
        }
    };
}
coded!(Pair, u16, Option<u8>);

macro_rules! index {
    ($name:ident, $c:ident = $v:expr) => {
        newtype_index! {
            #[debug_format = "i{}"]
            pub struct $name {
                const $c = $v;
            }
        }
    };
}
index!(Small, START = 2 * 3);

macro_rules! passed_on {
    ($e:expr, $t:ty) => {
        echo!(const FROM_EXPR: $t = $e;);
    };
}
passed_on!(-(1 + 2), i64);

fn main() {
    let p = Pair { a: 1, b: vec![Some(2), None], c: 3 };
    let mut e = MemEncoder::default();
    p.encode(&mut e);
    assert_eq!(Pair::decode(&mut MemDecoder::new(&e.data)), p);
    assert_eq!(<Pair as FieldCount>::COUNT, 2);

    assert_eq!(START.as_u32(), 6);
    assert_eq!(format!("{:?}", Small::from_u32(4)), "i4");

    assert_eq!(FROM_EXPR, -3i64);
}

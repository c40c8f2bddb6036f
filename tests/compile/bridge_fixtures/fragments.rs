// plugins: tessoc_macros tessoc_index_macros tessoc_test_macros
// stubs: tessoc_serialize tessoc_span tessoc_index tessoc_test_support tessoc_host_attrs tessoc_middle tessoc_data_structures tessoc_query_system
// Fragments that a macro_rules! macro captures reach our macros inside
// invisible groups (all but `$name:ident` and `tt`s): derives read the
// visibility, lifetimes, paths, types, attributes, array lengths and whole
// items in them, newtype_index! its special attributes (`#[max = $lit]`,
// `#[$m]`), the visibility, the name and the constants, and a macro hands
// them back.
#[macro_use]
extern crate tessoc_host_attrs;

use std::marker::PhantomData;
use tessoc_data_structures::stable_hasher::{HashStable, StableHasher};
use tessoc_index_macros::newtype_index;
use tessoc_macros::{Decodable, Encodable, HashStable, TypeFoldable, TypeVisitable};
use tessoc_middle::ty::{TyCtxt, TypeFoldable, TypeFolder, TypeVisitable, TypeVisitor};
use tessoc_query_system::ich::StableHashingContext;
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

// A visibility before `struct` and on a field, a lifetime, a path as a
// field type, a helper attribute as `$m:meta` and an array length.
macro_rules! record {
    ($vis:vis $name:ident<$l:lifetime>, $p:path, $m:meta, $len:literal) => {
        #[derive(Encodable, HashStable)]
        $vis struct $name<$l> {
            $vis text: &$l str,
            owned: $p,
            #[$m]
            bytes: PhantomData<[u8; $len]>,
        }
    };
}
record!(pub(crate) Record<'a>, std::string::String, stable_hasher(ignore), 2);

// The interner lifetime and a field's helper attributes.
macro_rules! folded {
    ($vis:vis $name:ident<$l:lifetime>, $fold:meta, $visit:meta, $t:ty) => {
        #[derive(Debug, PartialEq, TypeFoldable, TypeVisitable)]
        $vis struct $name<$l> {
            $vis value: $t,
            #[$fold]
            #[$visit]
            name: &$l str,
        }
    };
}
folded!(pub Folded<'tcx>, type_foldable(identity), type_visitable(ignore), Vec<u32>);

// A whole item.
macro_rules! item {
    ($i:item) => {
        #[derive(Encodable, Decodable, Debug, PartialEq)]
        $i
    };
}
item!(pub struct Wrapped(pub u8, pub Option<u16>););

// newtype_index!'s special attributes, visibility and name.
macro_rules! limited {
    ($(#[$m:meta])* $vis:vis struct $name:ident max $lit:literal fmt $fmt:literal) => {
        newtype_index! {
            #[max = $lit]
            #[debug_format = $fmt]
            $(#[$m])*
            $vis struct $name {}
        }
    };
}
limited!(#[encodable] pub(crate) struct Limited max 0xFF fmt "L{}");
limited!(struct Private max 7 fmt "p{}");

// The whole declaration as one item.
macro_rules! index_item {
    ($i:item) => {
        newtype_index! { $i }
    };
}
index_item!(#[max = 9] #[encodable] pub struct Whole {});

struct AddOne;
impl<'tcx> TypeFolder<TyCtxt<'tcx>> for AddOne {
    fn fold_u32(&mut self, value: u32) -> u32 {
        value + 1
    }
}

#[derive(Default)]
struct Sum(u32);
impl<'tcx> TypeVisitor<TyCtxt<'tcx>> for Sum {
    type Result = ();
    fn visit_u32(&mut self, value: u32) {
        self.0 += value;
    }
}

fn fold<'tcx, T: TypeFoldable<TyCtxt<'tcx>>>(value: T) -> T {
    value.fold_with(&mut AddOne)
}

fn sum<'tcx, T: TypeVisitable<TyCtxt<'tcx>>>(value: &T) -> u32 {
    let mut s = Sum::default();
    value.visit_with(&mut s);
    s.0
}

fn main() {
    let p = Pair { a: 1, b: vec![Some(2), None], c: 3 };
    let mut e = MemEncoder::default();
    p.encode(&mut e);
    assert_eq!(Pair::decode(&mut MemDecoder::new(&e.data)), p);
    assert_eq!(<Pair as FieldCount>::COUNT, 2);

    assert_eq!(START.as_u32(), 6);
    assert_eq!(format!("{:?}", Small::from_u32(4)), "i4");

    assert_eq!(FROM_EXPR, -3i64);

    let r = Record { text: "hi", owned: String::from("x"), bytes: PhantomData };
    let mut e = MemEncoder::default();
    r.encode(&mut e);
    let mut fields = MemEncoder::default();
    "hi".encode(&mut fields);
    String::from("x").encode(&mut fields);
    assert_eq!(e.data, fields.data);
    let mut hasher = StableHasher::new();
    r.hash_stable(&mut StableHashingContext::new(), &mut hasher);
    assert_eq!(hasher.log, ["str:hi", "String:x"]);

    let f = Folded { value: vec![1, 2], name: "n" };
    assert_eq!(sum(&f), 3);
    assert_eq!(fold(f), Folded { value: vec![2, 3], name: "n" });

    let w = Wrapped(1, Some(2));
    let mut e = MemEncoder::default();
    w.encode(&mut e);
    assert_eq!(Wrapped::decode(&mut MemDecoder::new(&e.data)), w);

    assert_eq!(Limited::MAX_AS_U32, 0xFF);
    assert_eq!(format!("{:?}", Limited::from_u32(3)), "L3");
    let mut e = MemEncoder::default();
    Limited::from_u32(200).encode(&mut e);
    assert_eq!(Limited::decode(&mut MemDecoder::new(&e.data)), Limited::from_u32(200));
    assert_eq!(Private::MAX_AS_U32, 7);
    assert_eq!(format!("{:?}", Private::from_usize(5)), "p5");
    assert_eq!(Whole::MAX_AS_U32, 9);
    let mut e = MemEncoder::default();
    Whole::from_u32(4).encode(&mut e);
    assert_eq!(Whole::decode(&mut MemDecoder::new(&e.data)), Whole::from_u32(4));
}

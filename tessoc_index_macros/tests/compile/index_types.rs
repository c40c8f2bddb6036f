// plugins: tessoc_index_macros
// stubs: tessoc_index tessoc_serialize
// Index types used for real: constants, constructors and accessors, the
// conversions, arithmetic, the host's Idx trait and IndexVec, Debug with the
// default and a custom format, serialization as one u32, a custom maximum,
// and the out-of-range panics of the checked constructors.
// The host's layout and lint attributes, as identity stubs, for every module.
#[macro_use]
extern crate tessoc_host_attrs;

use tessoc_index::{Idx, IndexVec};
use tessoc_index_macros::newtype_index;
use tessoc_serialize::{Decodable, Encodable, MemDecoder, MemEncoder};

newtype_index! {
    /// A local variable.
    #[encodable]
    #[derive(PartialOrd)]
    pub struct Local {
        /// The return place.
        const RETURN_PLACE = 0;
        const FIRST_ARG = 1;
        #[allow(dead_code)]
        const THIRD = FIRST_ARG.as_u32() + 1;
    }
}

newtype_index! {
    #[max = 9]
    #[debug_format = "bb{}"]
    struct Block {}
}

mod inner {
    tessoc_index_macros::newtype_index! {
        #[debug_format = "inner#{}"]
        pub(crate) struct Inner { const ONE = 1; }
    }
}

// Whether `f` panics; the expected panics print nothing.
fn panics<T>(f: impl FnOnce() -> T + std::panic::UnwindSafe) -> bool {
    let hook = std::panic::take_hook();
    std::panic::set_hook(Box::new(|_| {}));
    let failed = std::panic::catch_unwind(f).is_err();
    std::panic::set_hook(hook);
    failed
}

fn main() {
    // Constants and the limits.
    assert_eq!(RETURN_PLACE.as_u32(), 0);
    assert_eq!(FIRST_ARG.index(), 1);
    assert_eq!(THIRD.as_usize(), 2);
    assert_eq!(Local::MAX_AS_U32, 0xFFFF_FF00);
    assert_eq!(Local::MAX.as_u32(), 4_294_967_040);
    assert_eq!(Local::ZERO, RETURN_PLACE);
    assert_eq!(Block::MAX_AS_U32, 9);
    assert_eq!(inner::ONE.as_u32(), 1);

    // Constructors and accessors.
    assert_eq!(Local::from_usize(7).as_u32(), 7);
    assert_eq!(Local::from_u32(8).index(), 8);
    assert_eq!(Local::from_u16(9).as_usize(), 9);
    assert_eq!(unsafe { Local::from_u32_unchecked(10) }.as_u32(), 10);
    assert_eq!(Local::from_u32(0xFFFF_FF00), Local::MAX);
    const AT_COMPILE_TIME: Local = Local::from_usize(3);
    assert_eq!(AT_COMPILE_TIME.as_u32(), 3);

    // The four conversions.
    let l = Local::from(5usize);
    assert_eq!(l, Local::from(5u32));
    assert_eq!(u32::from(l), 5);
    assert_eq!(usize::from(l), 5);
    let back: u32 = l.into();
    assert_eq!(back, 5);

    // Arithmetic with a usize.
    let mut m = l + 2;
    assert_eq!(m.as_u32(), 7);
    m += 3;
    assert_eq!(m.as_u32(), 10);

    // Derived and kept traits.
    assert!(FIRST_ARG > RETURN_PLACE);
    let copy = m;
    assert_eq!(copy, m);
    let mut set = std::collections::HashSet::new();
    set.insert(m);
    assert!(set.contains(&Local::from_u32(10)));

    // The host's index trait and index-keyed vector.
    assert_eq!(<Local as Idx>::new(4), Local::from_u32(4));
    assert_eq!(Idx::index(Local::from_u32(4)), 4);
    let mut names: IndexVec<Local, &str> = IndexVec::new();
    let ret = names.push("ret");
    let arg = names.push("arg");
    assert_eq!((ret, arg), (RETURN_PLACE, FIRST_ARG));
    assert_eq!(names[arg], "arg");
    let keys: Vec<Local> = names.iter_enumerated().map(|(i, _)| i).collect();
    assert_eq!(keys, vec![RETURN_PLACE, FIRST_ARG]);

    // Debug: the bare number by default, the custom format otherwise.
    assert_eq!(format!("{:?}", m), "10");
    assert_eq!(format!("{:?}", Block::from_u32(3)), "bb3");
    assert_eq!(format!("{:?}", inner::ONE), "inner#1");
    assert_eq!(format!("{:?}", vec![Block::from_u32(1)]), "[bb1]");

    // Serialization: exactly one u32, no tag, no length.
    let mut enc = MemEncoder::default();
    m.encode(&mut enc);
    FIRST_ARG.encode(&mut enc);
    assert_eq!(enc.data, vec![10, 0, 0, 0, 1, 0, 0, 0]);
    let mut dec = MemDecoder::new(&enc.data);
    assert_eq!(Local::decode(&mut dec), m);
    assert_eq!(Local::decode(&mut dec), FIRST_ARG);
    assert_eq!(dec.remaining(), 0);
    // A decoded value above the maximum is refused.
    let too_big = u32::MAX.to_le_bytes();
    assert!(panics(|| Local::decode(&mut MemDecoder::new(&too_big))));

    // Out of range at run time: every checked constructor panics.
    assert!(panics(|| Local::from_u32(0xFFFF_FF01)));
    assert!(panics(|| Local::from_usize(usize::MAX)));
    assert!(panics(|| Block::from_u32(10)));
    assert!(panics(|| Block::from_u16(10)));
    assert!(panics(|| Block::from(10usize)));
    assert!(panics(|| Block::from_u32(9) + 1));
    assert!(!panics(|| Block::from_u32(8) + 1));
    assert!(panics(|| {
        let mut b = Block::from_u32(9);
        b += 1;
        b
    }));

}

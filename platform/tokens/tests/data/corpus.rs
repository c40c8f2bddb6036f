#![allow(dead_code, unused_variables)]
#![cfg_attr(feature = "nightly", feature(never_type))]
//! A made-up crate that exercises most of the surface syntax.
//!
//! It is never compiled; the lexer and printers read it.

/*! Inner block docs with `code` and "quotes" */

use std::borrow::Cow;
use std::collections::{BTreeMap, HashMap, HashSet};
use std::fmt::{self, Debug, Display, Write as _};
use std::sync::{atomic::{AtomicUsize, Ordering}, Arc};
use ::core::marker::PhantomData;
use crate::visit::{self as v, Visitor};
use super::*;

pub mod errors;
pub(crate) mod util {
    pub(super) fn helper() {}
}

/// The index of a thing.
///
/// Doc comments may hold "quotes", back\slashes and `ticks`.
#[derive(Clone, Copy, PartialEq, Eq, Hash, PartialOrd, Ord)]
#[repr(transparent)]
pub struct ThingIdx(u32);

impl ThingIdx {
    pub const MAX: u32 = 0xFFFF_FF00;
    pub const ZERO: Self = Self(0);

    #[inline(always)]
    pub const fn from_u32(value: u32) -> Self {
        assert!(value <= Self::MAX, "index out of range: {}", value);
        ThingIdx(value)
    }

    #[inline]
    pub fn index(self) -> usize {
        self.0 as usize
    }
}

/** Block doc on an item. */
pub enum Shape<'a, T: ?Sized + Debug = ()> {
    Empty,
    Unit(),
    Tuple(u8, &'a T),
    Named { width: f64, height: f64 },
    Nested(Box<Shape<'a, T>>),
    Discriminant = 10,
}

#[derive(Debug)]
pub union Bits {
    int: u32,
    float: f32,
}

pub trait Walk<'tcx>: Sized + 'tcx {
    type Output: Default;
    const DEPTH: usize = 8;

    fn walk<V: Visitor<'tcx>>(&self, visitor: &mut V) -> Self::Output;

    fn walk_all<I>(items: I) -> Vec<Self::Output>
    where
        I: IntoIterator<Item = Self>,
        Self: Clone,
    {
        items.into_iter().map(|x| x.walk(&mut v::Noop)).collect::<Vec<_>>()
    }
}

impl<'a, T> Display for Shape<'a, T>
where
    T: Debug + ?Sized,
{
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Shape::Empty => write!(f, "empty"),
            Shape::Unit() => f.write_str("unit"),
            Shape::Tuple(n, t) if *n > 3 => write!(f, "big {} {:?}", n, t),
            Shape::Tuple(n, _) => write!(f, "small {n}"),
            Shape::Named { width, height: h } => {
                let area = width * h;
                write!(f, "{area:.2}")
            }
            Shape::Nested(inner) => inner.fmt(f),
            Shape::Discriminant => Ok(()),
        }
    }
}

fn literals() {
    let ints = [0, 1_000, 0xFF, 0o777, 0b1010_1010, 255u8, 65_535u16, 1usize, 7i128, 0x1F_u64];
    let floats = [1.0, 2.5e10, 1e3, 1E-3, 1.5f32, 2f64, 0.1_f64, 3., 6.02e+23];
    let chars = ['a', '\n', '\t', '\\', '\'', '"', '\0', '\x7f', '\u{1F600}', 'é', '中'];
    let bytes = [b'a', b'\n', b'\xFF', b'\'', b'"'];
    let strs = ["", "plain", "with \"quotes\"", "tab\there", "nul\0", "uni \u{2764}", "ünïcödé"];
    let multi = "first line
        second line";
    let continued = "one \
                     two";
    let raws = [r"C:\path", r#"has "quotes""#, r##"has "# inside"##, r"", r#""#];
    let bstrs = [b"bytes" as &[u8], b"\x00\xFF", br"raw\bytes", br#"raw "q""#];
    let cstrs = [c"hello", c"\x7f", cr"raw c", cr#"raw "c""#];
    let suffixed = (1u32, 2i8, 3.0f32, 0xABu8);
    let tuple_index = ((1, 2), 3).0.1;
    let method_on_int = 1.max(2);
    let range = 1..2;
    let range_inclusive = 1..=10;
    let open_range = ..;
    let from = 5..;
    let field_of_field = x.0 .1;
}

fn operators(a: i32, b: i32, mut c: i32) -> bool {
    c += a * b - (a / b) % 3;
    c -= 1;
    c *= 2;
    c /= 3;
    c %= 4;
    c ^= 5;
    c &= 6;
    c |= 7;
    c <<= 1;
    c >>= 2;
    let shifted = (a << 2) >> 1;
    let cmp = a < b && b <= c || c >= a && a != b;
    let neg = -a + !b;
    let deref = *&a;
    let double_ref = &&a;
    let cast = a as u8 < b as u8;
    let bits = a & b | c ^ a;
    let closure = |x: i32, y| x + y;
    let moved = move || c;
    let nested = |f: &dyn Fn(i32) -> i32| f(1);
    let tricky = a - -b;
    let arrow_like = a - >b;
    cmp == !neg.is_positive()
}

fn control_flow(items: &[Option<u8>]) -> Result<u32, String> {
    let mut total = 0u32;
    'outer: for (i, item) in items.iter().enumerate() {
        let value = match item {
            Some(v @ 0..=9) => *v as u32,
            Some(10 | 11) | None => continue 'outer,
            Some(_) if i > 100 => break 'outer,
            Some(other) => {
                if *other > 200 {
                    return Err(format!("too big: {}", other));
                } else if *other == 150 {
                    0
                } else {
                    u32::from(*other)
                }
            }
        };
        total = total.checked_add(value).ok_or_else(|| "overflow".to_string())?;
    }
    let mut n = 0;
    while n < 10 {
        n += 1;
    }
    loop {
        if n == 0 {
            break;
        }
        n -= 1;
    }
    let label = 'block: {
        if total > 5 {
            break 'block 1;
        }
        2
    };
    if let Some(first) = items.first() && let Some(v) = first {
        total += *v as u32;
    }
    let Some(x) = items.get(0) else { return Ok(total) };
    Ok(total + label)
}

unsafe fn raw_pointers(p: *const u8, q: *mut u8) -> u8 {
    *q = *p;
    let r#type = 1;
    let r#match = r#type + 1;
    let _ = r#match;
    unsafe { *p.add(1) }
}

pub async fn asynchronous(x: impl std::future::Future<Output = u8> + Send) -> u8 {
    let y = async move { x.await + 1 };
    y.await
}

macro_rules! square {
    ($x:expr) => {
        $x * $x
    };
    ($($x:expr),+ $(,)?) => {
        ($(square!($x)),+)
    };
}

macro_rules! make_struct {
    ($name:ident { $($field:ident : $ty:ty),* }) => {
        pub struct $name { $(pub $field: $ty),* }
    };
}

make_struct!(Pair { a: u8, b: u16 });

static COUNTER: AtomicUsize = AtomicUsize::new(0);
const NAMES: &[&str] = &["a", "b", "c"];
type Callback<'a> = Box<dyn FnMut(&str) -> Result<(), Box<dyn std::error::Error>> + 'a>;

extern "C" {
    fn abs(input: i32) -> i32;
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn it_works() {
        assert_eq!(square!(3), 9);
        assert_ne!(ThingIdx::from_u32(1), ThingIdx::ZERO);
        let v: Vec<Vec<u8>> = vec![vec![1, 2], vec![]];
        let map: HashMap<&str, BTreeMap<u8, HashSet<i64>>> = HashMap::new();
        let generic = Vec::<u8>::with_capacity(10);
        let turbofish = "5".parse::<i32>().unwrap();
        let slice = &v[..];
        let index = v[0][1];
        let s = String::from("x") + "y";
        println!("{:?} {} {}", map, generic.len(), turbofish);
    }
}

impl<T> Drop for Holder<T> {
    fn drop(&mut self) {}
}

struct Holder<T>(PhantomData<T>);

pub struct Generic<'a, 'b: 'a, T, const N: usize>
where
    T: 'a + Clone,
{
    refs: [&'a T; N],
    other: &'b str,
}

fn higher_ranked<F>(f: F)
where
    F: for<'x> Fn(&'x u8) -> &'x u8,
{
    let _ = f(&0);
}

fn patterns(value: (u8, [u8; 3], Option<&str>)) {
    let (a, [b, .., c], d) = value;
    let ref r = a;
    let ref mut m = b;
    match d {
        Some("literal") => {}
        Some(s) if s.starts_with('x') => {}
        Some(_) | None => (),
    }
    let Holder(_) = Holder::<u8>(PhantomData);
    if let [first, rest @ ..] = &[1, 2, 3][..] {
        let _ = (first, rest);
    }
}

// A plain comment. /* not nested here */
/* A block comment /* with a nested one */ still comment */
//// Four slashes: not a doc comment.
/***/
/**/
fn after_comments() -> i32 { 42 }

impl<'a> Iterator for Tokens<'a> {
    type Item = Token<'a>;
    fn next(&mut self) -> Option<Self::Item> {
        self.inner.next().map(|t| Token { text: t, ..Default::default() })
    }
}

#[rustfmt::skip]
fn weird_spacing(){let x=1;let y=-x;let z=x-1;let w=&x;let v=!true;x+y+z+*w}

fn joined_puncts() {
    let a=b<-c;
    let d=e<=f;
    let g=h==-i;
    x.y.z;
    a::b::<c>::d();
    <Vec<u8> as IntoIterator>::into_iter(vec![]);
    #[allow(unused)] let q = 1;
    ((((((nested))))));
    [[[[[]]]]];
    {{{{}}}};
}

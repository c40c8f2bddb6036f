//! Stable hashing, with a hasher that records what it is fed so that
//! fixtures can check the order and the content of a hash.

use std::hash::{Hash, Hasher};

/// Records one entry per value hashed: its kind and its value as text.
#[derive(Default, Debug)]
pub struct StableHasher {
    pub log: Vec<String>,
}

impl StableHasher {
    pub fn new() -> Self {
        StableHasher::default()
    }
    pub fn record(&mut self, kind: &str, value: impl std::fmt::Display) {
        self.log.push(format!("{kind}:{value}"));
    }
}

pub trait HashStable<CTX: ?Sized> {
    fn hash_stable(&self, hcx: &mut CTX, hasher: &mut StableHasher);
}

macro_rules! primitive {
    ($($ty:ty),*) => {$(
        impl<CTX: ?Sized> HashStable<CTX> for $ty {
            fn hash_stable(&self, _: &mut CTX, hasher: &mut StableHasher) {
                hasher.record(stringify!($ty), self);
            }
        }
    )*};
}

primitive!(u8, u16, u32, u64, usize, i32, i64, bool, char, str, String);

impl<CTX: ?Sized> HashStable<CTX> for () {
    fn hash_stable(&self, _: &mut CTX, _: &mut StableHasher) {}
}

impl<CTX: ?Sized, T: HashStable<CTX> + ?Sized> HashStable<CTX> for &T {
    fn hash_stable(&self, hcx: &mut CTX, hasher: &mut StableHasher) {
        (**self).hash_stable(hcx, hasher);
    }
}

impl<CTX: ?Sized, T: HashStable<CTX> + ?Sized> HashStable<CTX> for Box<T> {
    fn hash_stable(&self, hcx: &mut CTX, hasher: &mut StableHasher) {
        (**self).hash_stable(hcx, hasher);
    }
}

impl<CTX: ?Sized, T: HashStable<CTX>> HashStable<CTX> for [T] {
    fn hash_stable(&self, hcx: &mut CTX, hasher: &mut StableHasher) {
        hasher.record("len", self.len());
        for x in self {
            x.hash_stable(hcx, hasher);
        }
    }
}

impl<CTX: ?Sized, T: HashStable<CTX>> HashStable<CTX> for Vec<T> {
    fn hash_stable(&self, hcx: &mut CTX, hasher: &mut StableHasher) {
        self[..].hash_stable(hcx, hasher);
    }
}

impl<CTX: ?Sized, T: HashStable<CTX>> HashStable<CTX> for Option<T> {
    fn hash_stable(&self, hcx: &mut CTX, hasher: &mut StableHasher) {
        match self {
            None => hasher.record("option", 0),
            Some(x) => {
                hasher.record("option", 1);
                x.hash_stable(hcx, hasher);
            }
        }
    }
}

/// Hashes the discriminant through `Hash`, recording the bytes it writes.
impl<CTX: ?Sized, T> HashStable<CTX> for std::mem::Discriminant<T> {
    fn hash_stable(&self, _: &mut CTX, hasher: &mut StableHasher) {
        let mut bytes = ByteSink(Vec::new());
        self.hash(&mut bytes);
        hasher.record("discriminant", format!("{:?}", bytes.0));
    }
}

struct ByteSink(Vec<u8>);

impl Hasher for ByteSink {
    fn finish(&self) -> u64 {
        0
    }
    fn write(&mut self, bytes: &[u8]) {
        self.0.extend_from_slice(bytes);
    }
}

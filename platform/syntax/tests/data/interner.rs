//! A string interner and arena-backed symbol table.
//!
//! Symbols are small copyable handles; the interner owns the text.

#![allow(dead_code)]
#![deny(unsafe_op_in_unsafe_fn)]

use std::borrow::Borrow;
use std::cell::{Cell, RefCell};
use std::collections::hash_map::{Entry, HashMap};
use std::fmt::{self, Debug, Display, Formatter};
use std::hash::{BuildHasherDefault, Hash, Hasher};
use std::marker::PhantomData;
use std::mem::{self, MaybeUninit};
use std::ops::{Deref, DerefMut, Index, IndexMut, Range, RangeInclusive};
use std::ptr::{self, NonNull};
use std::sync::atomic::{AtomicU32, AtomicUsize, Ordering};
use std::sync::{Arc, Mutex, RwLock};

pub mod sym {
    pub const EMPTY: super::Symbol = super::Symbol::new(0);
    pub const UNDERSCORE: super::Symbol = super::Symbol::new(1);
}

/// An interned string.
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
#[repr(transparent)]
pub struct Symbol(u32);

impl Symbol {
    pub const fn new(n: u32) -> Self {
        Symbol(n)
    }

    #[inline]
    pub fn as_u32(self) -> u32 {
        self.0
    }

    pub fn intern(s: &str) -> Symbol {
        with_interner(|interner| interner.intern(s))
    }

    pub fn as_str(&self) -> &'static str {
        with_interner(|interner| unsafe { mem::transmute::<&str, &'static str>(interner.get(*self)) })
    }

    pub fn is_empty(self) -> bool {
        self == sym::EMPTY
    }
}

impl Debug for Symbol {
    fn fmt(&self, f: &mut Formatter<'_>) -> fmt::Result {
        Debug::fmt(self.as_str(), f)
    }
}

impl Display for Symbol {
    fn fmt(&self, f: &mut Formatter<'_>) -> fmt::Result {
        write!(f, "{}", self.as_str())
    }
}

#[derive(Default)]
pub struct Interner {
    names: HashMap<&'static str, Symbol, BuildHasherDefault<FxHasher>>,
    strings: Vec<&'static str>,
    arena: DroplessArena,
}

impl Interner {
    pub fn prefill(init: &[&'static str]) -> Self {
        let mut this = Interner::default();
        this.names.reserve(init.len());
        this.strings.reserve(init.len());
        for (i, &s) in init.iter().enumerate() {
            let sym = Symbol::new(i as u32);
            this.names.insert(s, sym);
            this.strings.push(s);
        }
        this
    }

    #[inline]
    pub fn intern(&mut self, string: &str) -> Symbol {
        if let Some(&name) = self.names.get(string) {
            return name;
        }
        let name = Symbol::new(self.strings.len() as u32);
        // SAFETY: the arena lives as long as the interner.
        let string: &str = unsafe { &*(self.arena.alloc_str(string) as *const str) };
        let string: &'static str = unsafe { &*(string as *const str) };
        self.strings.push(string);
        self.names.insert(string, name);
        name
    }

    pub fn get(&self, symbol: Symbol) -> &str {
        self.strings[symbol.0 as usize]
    }
}

thread_local! {
    static INTERNER: RefCell<Interner> = RefCell::new(Interner::prefill(&["", "_"]));
    static DEPTH: Cell<usize> = const { Cell::new(0) };
}

fn with_interner<T, F: FnOnce(&mut Interner) -> T>(f: F) -> T {
    INTERNER.with(|interner| f(&mut *interner.borrow_mut()))
}

#[derive(Default, Clone, Copy)]
pub struct FxHasher {
    hash: usize,
}

const SEED: usize = 0x51_7c_c1_b7_27_22_0a_95;

impl FxHasher {
    #[inline]
    fn add_to_hash(&mut self, i: usize) {
        self.hash = (self.hash.rotate_left(5) ^ i).wrapping_mul(SEED);
    }
}

impl Hasher for FxHasher {
    #[inline]
    fn write(&mut self, bytes: &[u8]) {
        for chunk in bytes.chunks(mem::size_of::<usize>()) {
            let mut buf = [0u8; 8];
            buf[..chunk.len()].copy_from_slice(chunk);
            self.add_to_hash(usize::from_le_bytes(buf));
        }
    }

    #[inline]
    fn write_u8(&mut self, i: u8) {
        self.add_to_hash(i as usize);
    }

    #[inline]
    fn write_u32(&mut self, i: u32) {
        self.add_to_hash(i as usize);
    }

    #[inline]
    fn finish(&self) -> u64 {
        self.hash as u64
    }
}

/// An arena for values without destructors.
pub struct DroplessArena {
    start: Cell<*mut u8>,
    end: Cell<*mut u8>,
    chunks: RefCell<Vec<Box<[MaybeUninit<u8>]>>>,
}

impl Default for DroplessArena {
    fn default() -> DroplessArena {
        DroplessArena {
            start: Cell::new(ptr::null_mut()),
            end: Cell::new(ptr::null_mut()),
            chunks: Default::default(),
        }
    }
}

impl DroplessArena {
    const PAGE: usize = 4096;
    const HUGE_PAGE: usize = 2 * 1024 * 1024;

    #[inline(never)]
    #[cold]
    fn grow(&self, additional: usize) {
        let mut chunks = self.chunks.borrow_mut();
        let new_cap = if let Some(last) = chunks.last() {
            (last.len() * 2).min(Self::HUGE_PAGE)
        } else {
            Self::PAGE
        };
        let new_cap = new_cap.max(additional);
        let mut chunk: Box<[MaybeUninit<u8>]> = Box::new_uninit_slice(new_cap);
        let range = chunk.as_mut_ptr_range();
        self.start.set(range.start as *mut u8);
        self.end.set(range.end as *mut u8);
        chunks.push(chunk);
    }

    #[inline]
    pub fn alloc_raw(&self, size: usize, align: usize) -> *mut u8 {
        assert!(size != 0);
        assert!(align.is_power_of_two(), "alignment must be a power of two");
        loop {
            let start = self.start.get() as usize;
            let aligned = (start + align - 1) & !(align - 1);
            let new_end = aligned.checked_add(size);
            match new_end {
                Some(end) if end <= self.end.get() as usize => {
                    self.start.set(end as *mut u8);
                    return aligned as *mut u8;
                }
                _ => self.grow(size + align),
            }
        }
    }

    pub fn alloc_str(&self, s: &str) -> &str {
        if s.is_empty() {
            return "";
        }
        let mem = self.alloc_raw(s.len(), 1);
        unsafe {
            ptr::copy_nonoverlapping(s.as_ptr(), mem, s.len());
            std::str::from_utf8_unchecked(std::slice::from_raw_parts(mem, s.len()))
        }
    }

    pub fn alloc_slice<T: Copy>(&self, slice: &[T]) -> &mut [T] {
        let layout_size = mem::size_of_val(slice);
        if layout_size == 0 {
            return &mut [];
        }
        let mem = self.alloc_raw(layout_size, mem::align_of::<T>()) as *mut T;
        unsafe {
            mem.copy_from_nonoverlapping(slice.as_ptr(), slice.len());
            std::slice::from_raw_parts_mut(mem, slice.len())
        }
    }
}

/// A typed index into a vector.
pub trait Idx: Copy + Eq + Hash + Debug + 'static {
    fn new(idx: usize) -> Self;
    fn index(self) -> usize;

    #[inline]
    fn increment_by(&mut self, amount: usize) {
        *self = self.plus(amount);
    }

    #[inline]
    #[must_use = "use `increment_by` if you wanted to update the index in-place"]
    fn plus(self, amount: usize) -> Self {
        Self::new(self.index() + amount)
    }
}

impl Idx for usize {
    #[inline]
    fn new(idx: usize) -> Self {
        idx
    }
    #[inline]
    fn index(self) -> usize {
        self
    }
}

impl Idx for u32 {
    #[inline]
    fn new(idx: usize) -> Self {
        assert!(idx <= u32::MAX as usize);
        idx as u32
    }
    #[inline]
    fn index(self) -> usize {
        self as usize
    }
}

#[derive(Clone, PartialEq, Eq, Hash)]
pub struct IndexVec<I: Idx, T> {
    pub raw: Vec<T>,
    _marker: PhantomData<fn(&I)>,
}

impl<I: Idx, T> IndexVec<I, T> {
    #[inline]
    pub const fn new() -> Self {
        IndexVec { raw: Vec::new(), _marker: PhantomData }
    }

    #[inline]
    pub fn from_raw(raw: Vec<T>) -> Self {
        IndexVec { raw, _marker: PhantomData }
    }

    #[inline]
    pub fn with_capacity(capacity: usize) -> Self {
        IndexVec::from_raw(Vec::with_capacity(capacity))
    }

    #[inline]
    pub fn push(&mut self, d: T) -> I {
        let idx = I::new(self.len());
        self.raw.push(d);
        idx
    }

    #[inline]
    pub fn len(&self) -> usize {
        self.raw.len()
    }

    #[inline]
    pub fn is_empty(&self) -> bool {
        self.raw.is_empty()
    }

    pub fn iter_enumerated(&self) -> impl DoubleEndedIterator<Item = (I, &T)> + ExactSizeIterator + '_ {
        self.raw.iter().enumerate().map(|(n, t)| (I::new(n), t))
    }

    pub fn indices(&self) -> impl DoubleEndedIterator<Item = I> + ExactSizeIterator + Clone + 'static {
        (0..self.len()).map(|n| I::new(n))
    }

    pub fn get(&self, index: I) -> Option<&T> {
        self.raw.get(index.index())
    }

    pub fn get_mut(&mut self, index: I) -> Option<&mut T> {
        self.raw.get_mut(index.index())
    }

    pub fn pick2_mut(&mut self, a: I, b: I) -> (&mut T, &mut T) {
        let (ai, bi) = (a.index(), b.index());
        assert!(ai != bi);
        if ai < bi {
            let (c1, c2) = self.raw.split_at_mut(bi);
            (&mut c1[ai], &mut c2[0])
        } else {
            let (c2, c1) = self.pick2_mut(b, a);
            (c1, c2)
        }
    }

    pub fn ensure_contains_elem(&mut self, elem: I, fill_value: impl FnMut() -> T) -> &mut T {
        let min_new_len = elem.index() + 1;
        if self.len() < min_new_len {
            self.raw.resize_with(min_new_len, fill_value);
        }
        &mut self[elem]
    }

    pub fn convert_index_type<Ix: Idx>(self) -> IndexVec<Ix, T> {
        IndexVec::from_raw(self.raw)
    }
}

impl<I: Idx, T> Index<I> for IndexVec<I, T> {
    type Output = T;

    #[inline]
    fn index(&self, index: I) -> &T {
        &self.raw[index.index()]
    }
}

impl<I: Idx, T> IndexMut<I> for IndexVec<I, T> {
    #[inline]
    fn index_mut(&mut self, index: I) -> &mut T {
        &mut self.raw[index.index()]
    }
}

impl<I: Idx, T: Debug> Debug for IndexVec<I, T> {
    fn fmt(&self, fmt: &mut Formatter<'_>) -> fmt::Result {
        Debug::fmt(&self.raw, fmt)
    }
}

impl<I: Idx, T> FromIterator<T> for IndexVec<I, T> {
    #[inline]
    fn from_iter<J>(iter: J) -> Self
    where
        J: IntoIterator<Item = T>,
    {
        IndexVec::from_raw(Vec::from_iter(iter))
    }
}

impl<'a, I: Idx, T> IntoIterator for &'a IndexVec<I, T> {
    type Item = &'a T;
    type IntoIter = std::slice::Iter<'a, T>;

    #[inline]
    fn into_iter(self) -> std::slice::Iter<'a, T> {
        self.raw.iter()
    }
}

/// A dense bit set over an index type.
#[derive(Clone, Eq, PartialEq, Hash)]
pub struct BitSet<T> {
    domain_size: usize,
    words: Vec<u64>,
    marker: PhantomData<T>,
}

const WORD_BITS: usize = 64;

#[inline]
fn word_index_and_mask<T: Idx>(elem: T) -> (usize, u64) {
    let elem = elem.index();
    let word_index = elem / WORD_BITS;
    let mask = 1 << (elem % WORD_BITS);
    (word_index, mask)
}

impl<T: Idx> BitSet<T> {
    pub fn new_empty(domain_size: usize) -> BitSet<T> {
        let num_words = (domain_size + WORD_BITS - 1) / WORD_BITS;
        BitSet { domain_size, words: vec![0; num_words], marker: PhantomData }
    }

    pub fn new_filled(domain_size: usize) -> BitSet<T> {
        let num_words = domain_size.div_ceil(WORD_BITS);
        let mut result = BitSet { domain_size, words: vec![!0; num_words], marker: PhantomData };
        result.clear_excess_bits();
        result
    }

    fn clear_excess_bits(&mut self) {
        let num_bits_in_final_word = self.domain_size % WORD_BITS;
        if num_bits_in_final_word > 0 {
            let mask = (1 << num_bits_in_final_word) - 1;
            let final_word_idx = self.words.len() - 1;
            self.words[final_word_idx] &= mask;
        }
    }

    #[inline]
    pub fn contains(&self, elem: T) -> bool {
        assert!(elem.index() < self.domain_size);
        let (word_index, mask) = word_index_and_mask(elem);
        (self.words[word_index] & mask) != 0
    }

    #[inline]
    pub fn insert(&mut self, elem: T) -> bool {
        assert!(elem.index() < self.domain_size, "inserting element at index {} but domain size is {}", elem.index(), self.domain_size);
        let (word_index, mask) = word_index_and_mask(elem);
        let word_ref = &mut self.words[word_index];
        let word = *word_ref;
        let new_word = word | mask;
        *word_ref = new_word;
        new_word != word
    }

    pub fn remove(&mut self, elem: T) -> bool {
        let (word_index, mask) = word_index_and_mask(elem);
        let word_ref = &mut self.words[word_index];
        let word = *word_ref;
        let new_word = word & !mask;
        *word_ref = new_word;
        new_word != word
    }

    pub fn count(&self) -> usize {
        self.words.iter().map(|e| e.count_ones() as usize).sum()
    }

    pub fn union(&mut self, other: &BitSet<T>) -> bool {
        assert_eq!(self.domain_size, other.domain_size);
        let mut changed = 0u64;
        for (out, &inp) in self.words.iter_mut().zip(other.words.iter()) {
            let old = *out;
            *out |= inp;
            changed |= old ^ *out;
        }
        changed != 0
    }

    pub fn iter(&self) -> BitIter<'_, T> {
        BitIter::new(&self.words)
    }
}

pub struct BitIter<'a, T: Idx> {
    word: u64,
    offset: usize,
    iter: std::slice::Iter<'a, u64>,
    marker: PhantomData<T>,
}

impl<'a, T: Idx> BitIter<'a, T> {
    #[inline]
    fn new(words: &'a [u64]) -> BitIter<'a, T> {
        BitIter { word: 0, offset: usize::MAX - (WORD_BITS - 1), iter: words.iter(), marker: PhantomData }
    }
}

impl<'a, T: Idx> Iterator for BitIter<'a, T> {
    type Item = T;
    fn next(&mut self) -> Option<T> {
        loop {
            if self.word != 0 {
                let bit_pos = self.word.trailing_zeros() as usize;
                self.word ^= 1 << bit_pos;
                return Some(T::new(bit_pos + self.offset));
            }
            self.word = *self.iter.next()?;
            self.offset = self.offset.wrapping_add(WORD_BITS);
        }
    }
}

pub static COUNTER: AtomicUsize = AtomicUsize::new(0);
static mut LEGACY: u32 = 0;

pub fn bump() -> usize {
    COUNTER.fetch_add(1, Ordering::Relaxed)
}

pub struct Lock<T: ?Sized> {
    inner: Mutex<T>,
}

impl<T> Lock<T> {
    pub fn new(value: T) -> Self {
        Lock { inner: Mutex::new(value) }
    }

    pub fn with<R>(&self, f: impl FnOnce(&mut T) -> R) -> R {
        let mut guard = self.inner.lock().unwrap_or_else(|e| e.into_inner());
        f(&mut guard)
    }
}

unsafe impl<T: ?Sized + Send> Sync for Lock<T> {}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn interning_is_stable() {
        let a = Symbol::intern("hello");
        let b = Symbol::intern("hello");
        assert_eq!(a, b);
        assert_eq!(a.as_str(), "hello");
        assert_ne!(a, Symbol::intern("world"));
    }

    #[test]
    fn bitset_basics() {
        let mut set: BitSet<usize> = BitSet::new_empty(130);
        assert!(set.insert(3));
        assert!(!set.insert(3));
        assert!(set.insert(129));
        assert_eq!(set.iter().collect::<Vec<_>>(), vec![3, 129]);
        assert_eq!(set.count(), 2);
        let full = BitSet::<u32>::new_filled(70);
        assert_eq!(full.count(), 70);
    }

    #[test]
    #[should_panic(expected = "domain size")]
    fn bitset_out_of_range() {
        let mut set: BitSet<usize> = BitSet::new_empty(4);
        set.insert(4);
    }
}

//! An executor, channels and a byte codec: traits, async code and unsafe.

#![cfg_attr(feature = "nightly", feature(never_type))]

extern crate alloc;
extern crate core as core_alias;

use alloc::boxed::Box;
use alloc::vec::Vec;
use core::future::Future;
use core::pin::Pin;
use core::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
use std::io::{self, Read, Write};
use std::num::NonZeroU32;
use std::{cmp::Ordering, ops::ControlFlow};

pub type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;
pub type Callback = Box<dyn FnMut(&[u8]) -> io::Result<usize> + Send>;
type RawFn = unsafe extern "C" fn(*mut u8, usize) -> i32;

pub trait Encoder {
    type Error: std::error::Error + Send + Sync + 'static;

    fn emit_u8(&mut self, v: u8) -> Result<(), Self::Error>;

    fn emit_usize(&mut self, mut v: usize) -> Result<(), Self::Error> {
        loop {
            if v < 0x80 {
                return self.emit_u8(v as u8);
            }
            self.emit_u8(((v & 0x7f) | 0x80) as u8)?;
            v >>= 7;
        }
    }

    fn emit_str(&mut self, s: &str) -> Result<(), Self::Error> {
        self.emit_usize(s.len())?;
        s.bytes().try_for_each(|b| self.emit_u8(b))
    }

    fn emit_seq<F>(&mut self, len: usize, f: F) -> Result<(), Self::Error>
    where
        F: FnOnce(&mut Self) -> Result<(), Self::Error>,
        Self: Sized,
    {
        self.emit_usize(len)?;
        f(self)
    }
}

pub trait Decoder<'de> {
    fn read_u8(&mut self) -> Option<u8>;
    fn read_bytes(&mut self, n: usize) -> Option<&'de [u8]>;

    fn read_usize(&mut self) -> Option<usize> {
        let mut result = 0usize;
        let mut shift = 0;
        loop {
            let byte = self.read_u8()?;
            result |= ((byte & 0x7f) as usize) << shift;
            if byte & 0x80 == 0 {
                break Some(result);
            }
            shift += 7;
            if shift >= usize::BITS {
                break None;
            }
        }
    }
}

pub trait Encodable<E: Encoder> {
    fn encode(&self, e: &mut E) -> Result<(), E::Error>;
}

impl<E: Encoder> Encodable<E> for u8 {
    fn encode(&self, e: &mut E) -> Result<(), E::Error> {
        e.emit_u8(*self)
    }
}

impl<E: Encoder, T: Encodable<E>> Encodable<E> for [T] {
    fn encode(&self, e: &mut E) -> Result<(), E::Error> {
        e.emit_seq(self.len(), |e| {
            for item in self {
                item.encode(e)?;
            }
            Ok(())
        })
    }
}

impl<E: Encoder, T: Encodable<E>, const N: usize> Encodable<E> for [T; N] {
    fn encode(&self, e: &mut E) -> Result<(), E::Error> {
        self[..].encode(e)
    }
}

impl<E: Encoder, A: Encodable<E>, B: Encodable<E>> Encodable<E> for (A, B) {
    fn encode(&self, e: &mut E) -> Result<(), E::Error> {
        let (ref a, ref b) = *self;
        a.encode(e)?;
        b.encode(e)
    }
}

impl<E: Encoder, T: ?Sized + Encodable<E>> Encodable<E> for &T {
    fn encode(&self, e: &mut E) -> Result<(), E::Error> {
        (**self).encode(e)
    }
}

pub struct MemEncoder {
    pub data: Vec<u8>,
}

#[derive(Debug)]
pub enum Never {}

impl std::fmt::Display for Never {
    fn fmt(&self, _: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        match *self {}
    }
}

impl std::error::Error for Never {}

impl Encoder for MemEncoder {
    type Error = Never;

    #[inline]
    fn emit_u8(&mut self, v: u8) -> Result<(), Never> {
        self.data.push(v);
        Ok(())
    }
}

pub struct SliceDecoder<'de> {
    data: &'de [u8],
    pos: usize,
}

impl<'de> Decoder<'de> for SliceDecoder<'de> {
    fn read_u8(&mut self) -> Option<u8> {
        let b = *self.data.get(self.pos)?;
        self.pos += 1;
        Some(b)
    }

    fn read_bytes(&mut self, n: usize) -> Option<&'de [u8]> {
        let end = self.pos.checked_add(n)?;
        let bytes = self.data.get(self.pos..end)?;
        self.pos = end;
        Some(bytes)
    }
}

// ---- a tiny executor ----

struct Task {
    future: BoxFuture<'static, ()>,
    id: NonZeroU32,
}

#[derive(Default)]
pub struct Executor {
    queue: std::collections::VecDeque<Task>,
    next_id: u32,
}

static VTABLE: RawWakerVTable = RawWakerVTable::new(
    |data| RawWaker::new(data, &VTABLE),
    |_| {},
    |_| {},
    |_| {},
);

fn noop_waker() -> Waker {
    // SAFETY: every function of the vtable ignores its data.
    unsafe { Waker::from_raw(RawWaker::new(core::ptr::null(), &VTABLE)) }
}

impl Executor {
    pub fn spawn<F>(&mut self, fut: F) -> NonZeroU32
    where
        F: Future<Output = ()> + Send + 'static,
    {
        self.next_id += 1;
        let id = NonZeroU32::new(self.next_id).expect("ids start at one");
        self.queue.push_back(Task { future: Box::pin(fut), id });
        id
    }

    pub fn run(&mut self) -> usize {
        let waker = noop_waker();
        let mut cx = Context::from_waker(&waker);
        let mut polls = 0;
        'outer: while let Some(mut task) = self.queue.pop_front() {
            for _ in 0..3 {
                polls += 1;
                match task.future.as_mut().poll(&mut cx) {
                    Poll::Ready(()) => continue 'outer,
                    Poll::Pending => {}
                }
            }
            self.queue.push_back(task);
            if polls > 10_000 {
                break 'outer;
            }
        }
        polls
    }
}

pub struct Yield {
    remaining: u32,
}

impl Future for Yield {
    type Output = u32;

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<u32> {
        if self.remaining == 0 {
            Poll::Ready(7)
        } else {
            self.remaining -= 1;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

pub async fn yield_twice() -> u32 {
    let a = Yield { remaining: 2 }.await;
    let b = async { 1 }.await;
    let c = async move { a + b }.await;
    c
}

pub async fn fetch_all<'a, I>(sources: I) -> Vec<u32>
where
    I: IntoIterator<Item = &'a str> + 'a,
{
    let mut out = vec![];
    for src in sources {
        let n = match src.parse::<u32>() {
            Ok(n) => n,
            Err(_) if src.is_empty() => continue,
            Err(e) => {
                eprintln!("skipping {src:?}: {e}");
                continue;
            }
        };
        out.push(yield_twice().await + n);
    }
    out
}

// ---- channels ----

pub mod channel {
    use std::sync::{Arc, Condvar, Mutex};

    struct Shared<T> {
        queue: Mutex<(std::collections::VecDeque<T>, bool)>,
        ready: Condvar,
    }

    pub struct Sender<T>(Arc<Shared<T>>);
    pub struct Receiver<T>(Arc<Shared<T>>);

    pub fn channel<T>() -> (Sender<T>, Receiver<T>) {
        let shared = Arc::new(Shared { queue: Mutex::new((Default::default(), false)), ready: Condvar::new() });
        (Sender(Arc::clone(&shared)), Receiver(shared))
    }

    impl<T> Sender<T> {
        pub fn send(&self, value: T) -> Result<(), T> {
            let mut guard = self.0.queue.lock().unwrap();
            if guard.1 {
                return Err(value);
            }
            guard.0.push_back(value);
            drop(guard);
            self.0.ready.notify_one();
            Ok(())
        }
    }

    impl<T> Drop for Sender<T> {
        fn drop(&mut self) {
            self.0.queue.lock().unwrap().1 = true;
            self.0.ready.notify_all();
        }
    }

    impl<T> Receiver<T> {
        pub fn recv(&self) -> Option<T> {
            let mut guard = self.0.queue.lock().unwrap();
            loop {
                if let Some(v) = guard.0.pop_front() {
                    return Some(v);
                }
                if guard.1 {
                    return None;
                }
                guard = self.0.ready.wait(guard).unwrap();
            }
        }

        pub fn iter(&self) -> impl Iterator<Item = T> + '_ {
            std::iter::from_fn(move || self.recv())
        }
    }
}

// ---- FFI and raw memory ----

#[repr(C)]
#[derive(Clone, Copy)]
pub struct RawSlice {
    pub ptr: *const u8,
    pub len: usize,
}

#[repr(C, align(8))]
pub union Word {
    pub bytes: [u8; 8],
    pub int: u64,
    pub float: f64,
}

extern "C" {
    fn memchr(s: *const u8, c: i32, n: usize) -> *const u8;
    pub fn printf(fmt: *const u8, ...) -> i32;
    static errno: i32;
}

#[no_mangle]
pub unsafe extern "C" fn tessoc_find(slice: RawSlice, byte: u8) -> isize {
    let found = unsafe { memchr(slice.ptr, byte as i32, slice.len) };
    if found.is_null() { -1 } else { unsafe { found.offset_from(slice.ptr) } }
}

pub fn word_bytes(w: &Word) -> [u8; 8] {
    unsafe { w.bytes }
}

pub fn copy_within<T: Copy>(buf: &mut [T], src: core::ops::Range<usize>, dest: usize) {
    assert!(src.start <= src.end && src.end <= buf.len(), "src out of bounds");
    let count = src.end - src.start;
    assert!(dest <= buf.len() - count, "dest out of bounds");
    unsafe {
        let ptr = buf.as_mut_ptr();
        core::ptr::copy(ptr.add(src.start), ptr.add(dest), count);
    }
}

pub fn compare_versions(a: &str, b: &str) -> Ordering {
    let parse = |s: &str| -> Vec<u32> { s.split('.').map(|p| p.parse().unwrap_or(0)).collect() };
    let (va, vb) = (parse(a), parse(b));
    for (x, y) in va.iter().zip(&vb) {
        match x.cmp(y) {
            Ordering::Equal => {}
            non_eq => return non_eq,
        }
    }
    va.len().cmp(&vb.len())
}

pub fn classify(bytes: &[u8]) -> &'static str {
    match bytes {
        [] => "empty",
        [b'#', b'!', ..] => "script",
        [0x7f, b'E', b'L', b'F', rest @ ..] if rest.len() > 12 => "elf",
        [first, .., last] if first == last => "symmetric",
        [b'0'..=b'9', ..] => "numeric",
        [b'a'..=b'z' | b'A'..=b'Z', ..] => "alpha",
        &[single] if single < 0x20 => "control",
        _ => "other",
    }
}

pub fn scan(input: &str) -> ControlFlow<usize, u32> {
    let mut total = 0u32;
    for (i, c) in input.char_indices() {
        total = match c {
            '0'..='9' => total * 10 + c.to_digit(10).unwrap(),
            ' ' | '\t' => continue,
            _ => return ControlFlow::Break(i),
        };
    }
    ControlFlow::Continue(total)
}

pub fn copy_stream<R: Read + ?Sized, W: Write + ?Sized>(r: &mut R, w: &mut W) -> io::Result<u64> {
    let mut buf = [0u8; 8 * 1024];
    let mut written = 0u64;
    loop {
        let len = match r.read(&mut buf) {
            Ok(0) => return Ok(written),
            Ok(len) => len,
            Err(ref e) if e.kind() == io::ErrorKind::Interrupted => continue,
            Err(e) => return Err(e),
        };
        w.write_all(&buf[..len])?;
        written += len as u64;
    }
}

pub fn make_adder(n: i32) -> impl Fn(i32) -> Box<dyn Fn(i32) -> i32> {
    move |a| Box::new(move |b| a + b + n)
}

pub fn apply_all<'f>(fs: &[&'f dyn Fn(&mut Vec<u8>)], v: &mut Vec<u8>) {
    fs.iter().for_each(|f| f(v));
}

pub fn higher_ranked<F>(f: F) -> usize
where
    for<'a> F: Fn(&'a str) -> &'a str,
{
    f("hello world").len()
}

pub struct Matrix<const R: usize, const C: usize> {
    data: [[f64; C]; R],
}

impl<const R: usize, const C: usize> Matrix<R, C> {
    pub const ZERO: Self = Matrix { data: [[0.0; C]; R] };

    pub fn transpose(&self) -> Matrix<C, R> {
        let mut out = Matrix::<C, R>::ZERO;
        for r in 0..R {
            for c in 0..C {
                out.data[c][r] = self.data[r][c];
            }
        }
        out
    }
}

impl<const N: usize> core::ops::Mul for Matrix<N, N> {
    type Output = Self;
    fn mul(self, rhs: Self) -> Self {
        let mut out = Self::ZERO;
        for i in 0..N {
            for j in 0..N {
                out.data[i][j] = (0..N).map(|k| self.data[i][k] * rhs.data[k][j]).sum::<f64>();
            }
        }
        out
    }
}

pub trait Lending {
    type Item<'a>
    where
        Self: 'a;
    fn next<'a>(&'a mut self) -> Option<Self::Item<'a>>;
}

pub struct Windows<'s> {
    buf: &'s mut [u8],
    pos: usize,
}

impl<'s> Lending for Windows<'s> {
    type Item<'a> = &'a mut [u8] where Self: 'a;

    fn next<'a>(&'a mut self) -> Option<Self::Item<'a>> {
        let start = self.pos;
        self.pos += 2;
        self.buf.get_mut(start..start + 2)
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn varint_round_trip() {
        let mut enc = MemEncoder { data: Vec::new() };
        let Ok(()) = enc.emit_usize(300);
        assert_eq!(enc.data, [0xac, 0x02]);
        let mut dec = SliceDecoder { data: &enc.data, pos: 0 };
        assert_eq!(dec.read_usize(), Some(300));
    }

    #[test]
    fn classify_bytes() {
        assert_eq!(classify(b""), "empty");
        assert_eq!(classify(b"#!/bin/sh"), "script");
        assert_eq!(classify(b"abca"), "symmetric");
        assert_eq!(classify(&[3]), "control");
    }

    #[test]
    fn executor_runs() {
        let mut ex = Executor::default();
        ex.spawn(async {
            let v = yield_twice().await;
            assert_eq!(v, 8);
        });
        assert!(ex.run() >= 3);
    }
}

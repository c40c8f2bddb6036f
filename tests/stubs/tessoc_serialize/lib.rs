//! Host serialization traits, as far as the fixtures use them, with the
//! primitive and container impls their fields need, and an in-memory
//! encoder and decoder to round-trip values through.

pub trait Encoder {
    fn emit_u8(&mut self, v: u8);
    fn emit_u16(&mut self, v: u16);
    fn emit_u32(&mut self, v: u32);
    fn emit_u64(&mut self, v: u64);
    fn emit_usize(&mut self, v: usize);
    fn emit_bool(&mut self, v: bool) {
        self.emit_u8(v as u8);
    }
    fn emit_str(&mut self, v: &str) {
        self.emit_usize(v.len());
        for b in v.bytes() {
            self.emit_u8(b);
        }
    }
}

pub trait Decoder {
    fn read_u8(&mut self) -> u8;
    fn read_u16(&mut self) -> u16;
    fn read_u32(&mut self) -> u32;
    fn read_u64(&mut self) -> u64;
    fn read_usize(&mut self) -> usize;
    fn read_bool(&mut self) -> bool {
        self.read_u8() != 0
    }
    fn read_str(&mut self) -> String {
        let len = self.read_usize();
        let bytes: Vec<u8> = (0..len).map(|_| self.read_u8()).collect();
        String::from_utf8(bytes).unwrap()
    }
}

pub trait Encodable<E: Encoder> {
    fn encode(&self, e: &mut E);
}

pub trait Decodable<D: Decoder>: Sized {
    fn decode(d: &mut D) -> Self;
}

/// Little-endian bytes, no framing: what was emitted is all there is. A
/// `usize` takes eight bytes, so a wide tag is told from a one-byte tag.
#[derive(Default)]
pub struct MemEncoder {
    pub data: Vec<u8>,
}

impl Encoder for MemEncoder {
    fn emit_u8(&mut self, v: u8) {
        self.data.push(v);
    }
    fn emit_u16(&mut self, v: u16) {
        self.data.extend_from_slice(&v.to_le_bytes());
    }
    fn emit_u32(&mut self, v: u32) {
        self.data.extend_from_slice(&v.to_le_bytes());
    }
    fn emit_u64(&mut self, v: u64) {
        self.data.extend_from_slice(&v.to_le_bytes());
    }
    fn emit_usize(&mut self, v: usize) {
        self.emit_u64(v as u64);
    }
}

pub struct MemDecoder<'a> {
    data: &'a [u8],
    pos: usize,
}

impl<'a> MemDecoder<'a> {
    pub fn new(data: &'a [u8]) -> Self {
        MemDecoder { data, pos: 0 }
    }
    pub fn remaining(&self) -> usize {
        self.data.len() - self.pos
    }
    fn take<const N: usize>(&mut self) -> [u8; N] {
        let bytes: [u8; N] = self.data[self.pos..self.pos + N].try_into().unwrap();
        self.pos += N;
        bytes
    }
}

impl Decoder for MemDecoder<'_> {
    fn read_u8(&mut self) -> u8 {
        u8::from_le_bytes(self.take())
    }
    fn read_u16(&mut self) -> u16 {
        u16::from_le_bytes(self.take())
    }
    fn read_u32(&mut self) -> u32 {
        u32::from_le_bytes(self.take())
    }
    fn read_u64(&mut self) -> u64 {
        u64::from_le_bytes(self.take())
    }
    fn read_usize(&mut self) -> usize {
        self.read_u64() as usize
    }
}

macro_rules! primitive {
    ($($ty:ty => $emit:ident, $read:ident;)*) => {$(
        impl<E: Encoder> Encodable<E> for $ty {
            fn encode(&self, e: &mut E) {
                e.$emit(*self);
            }
        }
        impl<D: Decoder> Decodable<D> for $ty {
            fn decode(d: &mut D) -> Self {
                d.$read()
            }
        }
    )*};
}

primitive! {
    u8 => emit_u8, read_u8;
    u16 => emit_u16, read_u16;
    u32 => emit_u32, read_u32;
    u64 => emit_u64, read_u64;
    usize => emit_usize, read_usize;
    bool => emit_bool, read_bool;
}

impl<E: Encoder> Encodable<E> for str {
    fn encode(&self, e: &mut E) {
        e.emit_str(self);
    }
}

impl<E: Encoder> Encodable<E> for String {
    fn encode(&self, e: &mut E) {
        e.emit_str(self);
    }
}

impl<D: Decoder> Decodable<D> for String {
    fn decode(d: &mut D) -> Self {
        d.read_str()
    }
}

impl<E: Encoder> Encodable<E> for () {
    fn encode(&self, _: &mut E) {}
}

impl<D: Decoder> Decodable<D> for () {
    fn decode(_: &mut D) -> Self {}
}

impl<E: Encoder, T: ?Sized> Encodable<E> for std::marker::PhantomData<T> {
    fn encode(&self, _: &mut E) {}
}

impl<D: Decoder, T: ?Sized> Decodable<D> for std::marker::PhantomData<T> {
    fn decode(_: &mut D) -> Self {
        std::marker::PhantomData
    }
}

impl<E: Encoder, T: Encodable<E> + ?Sized> Encodable<E> for &T {
    fn encode(&self, e: &mut E) {
        (**self).encode(e);
    }
}

impl<E: Encoder, T: Encodable<E> + ?Sized> Encodable<E> for Box<T> {
    fn encode(&self, e: &mut E) {
        (**self).encode(e);
    }
}

impl<D: Decoder, T: Decodable<D>> Decodable<D> for Box<T> {
    fn decode(d: &mut D) -> Self {
        Box::new(T::decode(d))
    }
}

impl<E: Encoder, T: Encodable<E>> Encodable<E> for [T] {
    fn encode(&self, e: &mut E) {
        e.emit_usize(self.len());
        for x in self {
            x.encode(e);
        }
    }
}

impl<E: Encoder, T: Encodable<E>> Encodable<E> for Vec<T> {
    fn encode(&self, e: &mut E) {
        self[..].encode(e);
    }
}

impl<D: Decoder, T: Decodable<D>> Decodable<D> for Vec<T> {
    fn decode(d: &mut D) -> Self {
        let len = d.read_usize();
        (0..len).map(|_| T::decode(d)).collect()
    }
}

impl<E: Encoder, T: Encodable<E>> Encodable<E> for Option<T> {
    fn encode(&self, e: &mut E) {
        match self {
            None => e.emit_u8(0),
            Some(x) => {
                e.emit_u8(1);
                x.encode(e);
            }
        }
    }
}

impl<D: Decoder, T: Decodable<D>> Decodable<D> for Option<T> {
    fn decode(d: &mut D) -> Self {
        match d.read_u8() {
            0 => None,
            _ => Some(T::decode(d)),
        }
    }
}

impl<E: Encoder, A: Encodable<E>, B: Encodable<E>> Encodable<E> for (A, B) {
    fn encode(&self, e: &mut E) {
        self.0.encode(e);
        self.1.encode(e);
    }
}

impl<D: Decoder, A: Decodable<D>, B: Decodable<D>> Decodable<D> for (A, B) {
    fn decode(d: &mut D) -> Self {
        let a = A::decode(d);
        (a, B::decode(d))
    }
}

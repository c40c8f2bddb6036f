//! Host serialization traits, as far as the fixtures use them, and an
//! in-memory encoder and decoder to round-trip values through.

pub trait Encoder {
    fn emit_u32(&mut self, v: u32);
}

pub trait Decoder {
    fn read_u32(&mut self) -> u32;
}

pub trait Encodable<E: Encoder> {
    fn encode(&self, e: &mut E);
}

pub trait Decodable<D: Decoder>: Sized {
    fn decode(d: &mut D) -> Self;
}

/// Little-endian bytes, no framing: what was emitted is all there is.
#[derive(Default)]
pub struct MemEncoder {
    pub data: Vec<u8>,
}

impl Encoder for MemEncoder {
    fn emit_u32(&mut self, v: u32) {
        self.data.extend_from_slice(&v.to_le_bytes());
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
}

impl Decoder for MemDecoder<'_> {
    fn read_u32(&mut self) -> u32 {
        let bytes: [u8; 4] = self.data[self.pos..self.pos + 4].try_into().unwrap();
        self.pos += 4;
        u32::from_le_bytes(bytes)
    }
}

impl<E: Encoder> Encodable<E> for u32 {
    fn encode(&self, e: &mut E) {
        e.emit_u32(*self);
    }
}

impl<D: Decoder> Decodable<D> for u32 {
    fn decode(d: &mut D) -> Self {
        d.read_u32()
    }
}

//! Compiler tokens to the byte encoding of tessoc_plugin.h, in one pass.

use std::fmt::Write;

use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};

use crate::ffi;
use crate::spans::SpanTable;

pub(crate) const MAGIC: [u8; 4] = [b'T', b'S', b'K', 2];
pub(crate) const HEADER: usize = 12;

// Literal kinds, as the tag's bits 2-5 hold them.
const LIT_INT: u8 = 0;
const LIT_FLOAT: u8 = 1;
const LIT_STR: u8 = 2;
const LIT_RAW_STR: u8 = 3;
const LIT_BYTE_STR: u8 = 4;
const LIT_RAW_BYTE_STR: u8 = 5;
const LIT_C_STR: u8 = 6;
const LIT_RAW_C_STR: u8 = 7;
const LIT_CHAR: u8 = 8;
const LIT_BYTE: u8 = 9;

/// Buffers kept from one call to the next.
#[derive(Default)]
pub(crate) struct Encoder {
    texts: String,
    scratch: String,
    stack: Vec<Frame>,
}

struct Frame {
    trees: proc_macro::token_stream::IntoIter,
    // Where the count went as five padded bytes, when the iterator did not
    // know its length up front, and how many trees were written since.
    count_at: Option<usize>,
    count: u64,
}

fn put_span(out: &mut Vec<u8>, s: ffi::Span) {
    out.extend_from_slice(&s.file.to_le_bytes());
    out.extend_from_slice(&s.lo.to_le_bytes());
    out.extend_from_slice(&s.hi.to_le_bytes());
}

pub(crate) fn put_varint(out: &mut Vec<u8>, mut v: u64) {
    while v >= 0x80 {
        out.push(v as u8 | 0x80);
        v >>= 7;
    }
    out.push(v as u8);
}

/// The kind of a literal, from its text.
fn literal_kind(text: &str) -> u8 {
    let b = text.as_bytes();
    match b[0] {
        b'"' => LIT_STR,
        b'\'' => LIT_CHAR,
        b'r' => LIT_RAW_STR,
        b'b' => match b.get(1) {
            Some(b'\'') => LIT_BYTE,
            Some(b'r') => LIT_RAW_BYTE_STR,
            _ => LIT_BYTE_STR,
        },
        b'c' => match b.get(1) {
            Some(b'r') => LIT_RAW_C_STR,
            _ => LIT_C_STR,
        },
        _ => number_kind(b),
    }
}

fn number_kind(b: &[u8]) -> u8 {
    if b.len() > 1 && b[0] == b'0' && matches!(b[1], b'x' | b'o' | b'b') {
        return LIT_INT; // 0x1f32 is an integer
    }
    let digits = b.iter().take_while(|c| c.is_ascii_digit() || **c == b'_').count();
    match b.get(digits) {
        Some(b'.') | Some(b'e') | Some(b'E') => LIT_FLOAT,
        Some(b'f') => LIT_FLOAT, // 1f32
        _ => LIT_INT,
    }
}

impl Encoder {
    fn start(&mut self, out: &mut Vec<u8>, trees: TokenStream) {
        let trees = trees.into_iter();
        let count_at = match trees.size_hint() {
            (lo, Some(hi)) if lo == hi => {
                put_varint(out, lo as u64);
                None
            }
            _ => {
                let at = out.len();
                out.extend_from_slice(&[0x80, 0x80, 0x80, 0x80, 0x00]);
                Some(at)
            }
        };
        self.stack.push(Frame { trees, count_at, count: 0 });
    }

    /// Appends the encoding of `stream` to `out` (cleared first).
    pub(crate) fn encode(&mut self, stream: TokenStream, spans: &mut SpanTable, out: &mut Vec<u8>) {
        out.clear();
        self.texts.clear();
        out.extend_from_slice(&MAGIC);
        out.extend_from_slice(&[0; 8]);
        self.start(out, stream);
        while let Some(top) = self.stack.last_mut() {
            let Some(tree) = top.trees.next() else {
                let done = self.stack.pop().expect("a frame");
                if let Some(at) = done.count_at {
                    let mut v = done.count;
                    for (k, byte) in out[at..at + 5].iter_mut().enumerate() {
                        *byte = (v & 0x7F) as u8 | if k < 4 { 0x80 } else { 0 };
                        v >>= 7;
                    }
                }
                continue;
            };
            top.count += 1;
            match tree {
                TokenTree::Group(g) => {
                    let delim = match g.delimiter() {
                        Delimiter::Parenthesis => 0u8,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    let (open, close) = spans.send_group(g.span_open(), g.span_close(), g.span());
                    out.push(delim << 2);
                    put_span(out, open);
                    put_span(out, close);
                    self.start(out, g.stream());
                }
                TokenTree::Ident(i) => {
                    self.scratch.clear();
                    write!(self.scratch, "{i}").expect("formatting an identifier");
                    let (text, raw) = match self.scratch.strip_prefix("r#") {
                        Some(t) => (t, true),
                        None => (self.scratch.as_str(), false),
                    };
                    out.push(1 | if raw { 4 } else { 0 });
                    put_span(out, spans.send(i.span()));
                    put_varint(out, text.len() as u64);
                    self.texts.push_str(text);
                }
                TokenTree::Punct(p) => {
                    out.push(2 | if p.spacing() == Spacing::Joint { 4 } else { 0 });
                    put_span(out, spans.send(p.span()));
                    out.push(p.as_char() as u8);
                }
                TokenTree::Literal(l) => {
                    self.scratch.clear();
                    write!(self.scratch, "{l}").expect("formatting a literal");
                    let at = spans.send(l.span());
                    let mut text = self.scratch.as_str();
                    if let Some(rest) = text.strip_prefix('-') {
                        // A negative number made by a macro is one literal to
                        // the compiler but two tokens to the plug-in: an
                        // invisible group keeps them one tree.
                        out.push(3 << 2);
                        put_span(out, at);
                        put_span(out, at);
                        put_varint(out, 2);
                        out.push(2);
                        put_span(out, at);
                        out.push(b'-');
                        text = rest;
                    }
                    out.push(3 | literal_kind(text) << 2);
                    put_span(out, at);
                    put_varint(out, text.len() as u64);
                    self.texts.push_str(text);
                }
            }
        }
        let tree_bytes = (out.len() - HEADER) as u64;
        out[4..HEADER].copy_from_slice(&tree_bytes.to_le_bytes());
        out.extend_from_slice(self.texts.as_bytes());
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn literal_kinds() {
        let cases: &[(&str, u8)] = &[
            ("1", LIT_INT),
            ("1u8", LIT_INT),
            ("0x1f32", LIT_INT),
            ("0b1_0", LIT_INT),
            ("1_000i64", LIT_INT),
            ("1.5", LIT_FLOAT),
            ("1e5", LIT_FLOAT),
            ("1E-5", LIT_FLOAT),
            ("2f32", LIT_FLOAT),
            ("1.5e3f64", LIT_FLOAT),
            ("\"s\"", LIT_STR),
            ("\"s\"suffix", LIT_STR),
            ("r\"s\"", LIT_RAW_STR),
            ("r##\"s\"##", LIT_RAW_STR),
            ("b\"s\"", LIT_BYTE_STR),
            ("br#\"s\"#", LIT_RAW_BYTE_STR),
            ("c\"s\"", LIT_C_STR),
            ("cr\"s\"", LIT_RAW_C_STR),
            ("'c'", LIT_CHAR),
            ("b'c'", LIT_BYTE),
        ];
        for &(text, kind) in cases {
            assert_eq!(literal_kind(text), kind, "{text}");
        }
    }
}

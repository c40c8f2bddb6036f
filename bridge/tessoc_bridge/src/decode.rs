//! The plug-in's answer, in the byte encoding of tessoc_plugin.h, to
//! compiler tokens in one pass. Every malformed input is an error, never a
//! guess: the answer comes from C++ code that may be wrong.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, TokenStream, TokenTree};

use crate::encode::{HEADER, MAGIC};
use crate::ffi;
use crate::spans::SpanTable;

/// Deepest group nesting accepted, as the C++ decoder accepts.
const MAX_DEPTH: usize = 4096;

const PUNCT: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";

/// A decimal integer written as the compiler writes it (no leading zero, no
/// underscore), with no suffix or an integer type's: built without asking
/// the compiler to lex it, to the same text.
fn plain_integer(text: &str) -> Option<Literal> {
    let digits = text.bytes().take_while(u8::is_ascii_digit).count();
    if digits == 0 || (digits > 1 && text.starts_with('0')) {
        return None;
    }
    let (number, suffix) = text.split_at(digits);
    let v: u128 = number.parse().ok()?;
    Some(match suffix {
        "" => Literal::u128_unsuffixed(v),
        "u8" => Literal::u8_suffixed(v.try_into().ok()?),
        "u16" => Literal::u16_suffixed(v.try_into().ok()?),
        "u32" => Literal::u32_suffixed(v.try_into().ok()?),
        "u64" => Literal::u64_suffixed(v.try_into().ok()?),
        "u128" => Literal::u128_suffixed(v),
        "usize" => Literal::usize_suffixed(v.try_into().ok()?),
        "i8" => Literal::i8_suffixed(v.try_into().ok()?),
        "i16" => Literal::i16_suffixed(v.try_into().ok()?),
        "i32" => Literal::i32_suffixed(v.try_into().ok()?),
        "i64" => Literal::i64_suffixed(v.try_into().ok()?),
        "i128" => Literal::i128_suffixed(v.try_into().ok()?),
        "isize" => Literal::isize_suffixed(v.try_into().ok()?),
        _ => return None,
    })
}

struct Level {
    trees: Vec<TokenTree>,
    remaining: u64,
    delimiter: Delimiter,
    open: ffi::Span,
    close: ffi::Span,
}

/// Buffers kept from one call to the next.
#[derive(Default)]
pub(crate) struct Decoder {
    stack: Vec<Level>,
    spare: Vec<Vec<TokenTree>>,
}

struct Reader<'a> {
    trees: &'a [u8],
    pos: usize,
    texts: &'a str,
    text_pos: usize,
    pending: u64,
}

impl<'a> Reader<'a> {
    fn err<T>(&self, what: &str) -> Result<T, String> {
        Err(format!("{what} at byte {}", HEADER + self.pos))
    }

    fn byte(&mut self) -> Result<u8, String> {
        match self.trees.get(self.pos) {
            Some(&b) => {
                self.pos += 1;
                Ok(b)
            }
            None => self.err("unexpected end of data"),
        }
    }

    fn varint(&mut self) -> Result<u64, String> {
        let mut v = 0u64;
        for i in 0..10 {
            let b = self.byte()?;
            if i == 9 && b > 1 {
                break;
            }
            v |= ((b & 0x7F) as u64) << (7 * i);
            if b & 0x80 == 0 {
                return Ok(v);
            }
        }
        self.err("integer too long")
    }

    fn u32(&mut self) -> Result<u32, String> {
        match self.trees.get(self.pos..self.pos + 4) {
            Some(b) => {
                self.pos += 4;
                Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
            }
            None => self.err("unexpected end of data"),
        }
    }

    fn span(&mut self, site: bool) -> Result<ffi::Span, String> {
        if site {
            return Ok(ffi::Span::default());
        }
        Ok(ffi::Span { file: self.u32()?, lo: self.u32()?, hi: self.u32()? })
    }

    fn text(&mut self, empty: &str) -> Result<&'a str, String> {
        let len = self.varint()?;
        if len == 0 {
            return self.err(empty);
        }
        let start = self.text_pos;
        let Some(end) = usize::try_from(len).ok().and_then(|l| start.checked_add(l)) else {
            return self.err("text longer than the data");
        };
        if end > self.texts.len() {
            return self.err("text longer than the data");
        }
        if !self.texts.is_char_boundary(start) || !self.texts.is_char_boundary(end) {
            return self.err("text is not UTF-8");
        }
        self.text_pos = end;
        Ok(&self.texts[start..end])
    }

    // Every tree takes at least two bytes, so a count the rest cannot hold
    // is a lie; bounding what is owed keeps reservations linear in the data.
    fn promise(&mut self, count: u64) -> Result<(), String> {
        let room = (self.trees.len() - self.pos) as u64 / 2;
        if count > room || self.pending > room - count {
            return self.err("tree count larger than the data");
        }
        self.pending += count;
        Ok(())
    }
}

impl Decoder {
    fn level(&mut self, count: u64, delimiter: Delimiter, open: ffi::Span, close: ffi::Span) {
        let mut trees = self.spare.pop().unwrap_or_default();
        trees.reserve(count as usize);
        self.stack.push(Level { trees, remaining: count, delimiter, open, close });
    }

    /// Pops the top level as a stream, keeping its buffer.
    fn finish(&mut self) -> (Level, TokenStream) {
        let mut done = self.stack.pop().expect("a level");
        let stream: TokenStream = done.trees.drain(..).collect();
        self.spare.push(std::mem::take(&mut done.trees));
        (done, stream)
    }

    /// Decodes `bytes`, mapping every span back through `spans`.
    pub(crate) fn decode(&mut self, bytes: &[u8], spans: &mut SpanTable) -> Result<TokenStream, String> {
        self.stack.clear();
        let r = self.run(bytes, spans);
        // A failed decoding leaves its levels behind; their buffers are kept.
        while let Some(mut l) = self.stack.pop() {
            l.trees.clear();
            self.spare.push(l.trees);
        }
        r
    }

    fn run(&mut self, bytes: &[u8], spans: &mut SpanTable) -> Result<TokenStream, String> {
        if bytes.len() < 4 || bytes[..4] != MAGIC {
            return Err("not a token stream of this encoding".into());
        }
        if bytes.len() < HEADER {
            return Err("unexpected end of data at byte 4".into());
        }
        let tree_bytes = u64::from_le_bytes(bytes[4..HEADER].try_into().expect("eight bytes"));
        if tree_bytes > (bytes.len() - HEADER) as u64 {
            return Err("tree section longer than the data at byte 4".into());
        }
        let split = HEADER + tree_bytes as usize;
        let texts = std::str::from_utf8(&bytes[split..]).map_err(|_| format!("text is not UTF-8 at byte {split}"))?;
        let mut r = Reader { trees: &bytes[HEADER..split], pos: 0, texts, text_pos: 0, pending: 0 };

        let count = r.varint()?;
        r.promise(count)?;
        self.level(count, Delimiter::None, ffi::Span::default(), ffi::Span::default());
        loop {
            let top = self.stack.last_mut().expect("a level");
            if top.remaining == 0 {
                if self.stack.len() == 1 {
                    break;
                }
                let (done, stream) = self.finish();
                let mut g = Group::new(done.delimiter, stream);
                g.set_span(spans.back_group(done.open, done.close));
                self.stack.last_mut().expect("a level").trees.push(TokenTree::Group(g));
                continue;
            }
            top.remaining -= 1;
            r.pending -= 1;
            let tag = r.byte()?;
            let site = tag & 0x40 != 0;
            match tag & 3 {
                0 => {
                    if tag & 0x30 != 0 {
                        return r.err("bad group tag");
                    }
                    if self.stack.len() > MAX_DEPTH {
                        return r.err("groups nested too deeply");
                    }
                    let delimiter = match (tag >> 2) & 3 {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    let open = r.span(site)?;
                    let close = r.span(tag & 0x80 != 0)?;
                    let inner = r.varint()?;
                    r.promise(inner)?;
                    self.level(inner, delimiter, open, close);
                }
                1 => {
                    if tag & 0xB8 != 0 {
                        return r.err("bad ident tag");
                    }
                    let span = spans.back(r.span(site)?);
                    let text = r.text("empty identifier")?;
                    let ident = if tag & 4 != 0 { Ident::new_raw(text, span) } else { Ident::new(text, span) };
                    top.trees.push(TokenTree::Ident(ident));
                }
                2 => {
                    if tag & 0xB8 != 0 {
                        return r.err("bad punct tag");
                    }
                    let span = spans.back(r.span(site)?);
                    let ch = r.byte()?;
                    if !PUNCT.contains(&ch) {
                        return r.err("not a punctuation character");
                    }
                    let mut p = Punct::new(ch as char, if tag & 4 != 0 { Spacing::Joint } else { Spacing::Alone });
                    p.set_span(span);
                    top.trees.push(TokenTree::Punct(p));
                }
                _ => {
                    if tag & 0x80 != 0 {
                        return r.err("bad literal tag");
                    }
                    if (tag >> 2) & 0xF > 9 {
                        return r.err("bad literal kind");
                    }
                    let span = spans.back(r.span(site)?);
                    let text = r.text("empty literal")?;
                    // The text says the kind again; the compiler's lexer
                    // reads it, except for plain integers, made here.
                    let lit = match plain_integer(text) {
                        Some(lit) => Some(lit),
                        None => text.parse::<Literal>().ok(),
                    };
                    let Some(mut lit) = lit else {
                        return r.err(&format!("`{text}` is not a literal"));
                    };
                    lit.set_span(span);
                    top.trees.push(TokenTree::Literal(lit));
                }
            }
        }
        if r.pos != r.trees.len() {
            return r.err("trailing data");
        }
        if r.text_pos != r.texts.len() {
            return r.err("text data left over");
        }
        Ok(self.finish().1)
    }
}

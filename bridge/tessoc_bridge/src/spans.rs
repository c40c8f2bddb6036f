//! Spans across the interface. An input span crosses as (file handle, lo,
//! hi): a handle per distinct file of the call, numbered from 1 (0 is the
//! call site), and the byte range in that file. Every span sent is kept, so
//! that a span coming back maps to the compiler span it came from.
//!
//! Without `Span::byte_range` (a stable compiler) the offsets are made up:
//! each span sent takes the next position of its file, so spans keep their
//! order and a join still covers what lies between its ends, but the
//! numbers are not byte offsets.

use std::collections::HashMap;
use std::hash::{BuildHasherDefault, Hasher};

use proc_macro::Span;

use crate::ffi;

/// Multiply-rotate hashing of small integer keys; the keys are not chosen
/// by an adversary that could profit from collisions.
#[derive(Default)]
pub(crate) struct IntHasher(u64);

impl Hasher for IntHasher {
    fn finish(&self) -> u64 {
        self.0
    }
    fn write(&mut self, bytes: &[u8]) {
        for &b in bytes {
            self.write_u64(b as u64);
        }
    }
    fn write_u32(&mut self, v: u32) {
        self.write_u64(v as u64);
    }
    fn write_u64(&mut self, v: u64) {
        self.0 = (self.0.rotate_left(5) ^ v).wrapping_mul(0x517c_c1b7_2722_0a95);
    }
}

type IntMap<K, V> = HashMap<K, V, BuildHasherDefault<IntHasher>>;

fn key2(file: u32, pos: u32) -> u64 {
    (file as u64) << 32 | pos as u64
}

struct File {
    name: String,
    span: Span, // the first span seen in it, for local_file
    #[cfg_attr(tessoc_nightly, allow(dead_code))]
    next: u32, // the next made-up position, without byte ranges
}

struct Sent {
    at: ffi::Span,
    span: Span,
}

pub(crate) struct SpanTable {
    files: Vec<File>,
    last_file: usize,
    sent: Vec<Sent>,
    by_lo: IntMap<u64, u32>,        // (file, lo) -> first span sent that starts there
    by_hi: IntMap<u64, u32>,        // (file, hi) -> first span sent that ends there
    groups: IntMap<(u64, u32), Span>, // a group's (file, open lo, close hi) -> its whole span
    sorted: Vec<u32>,                // spans by (file, lo), built on the first lookup inside a token
    site: ffi::Span,
    last_back: Option<(ffi::Span, Span)>,
}

impl SpanTable {
    pub(crate) fn new() -> SpanTable {
        let mut t = SpanTable {
            files: Vec::new(),
            last_file: 0,
            sent: Vec::new(),
            by_lo: IntMap::default(),
            by_hi: IntMap::default(),
            groups: IntMap::default(),
            sorted: Vec::new(),
            site: ffi::Span::default(),
            last_back: None,
        };
        let site = Span::call_site();
        t.site = t.place(site);
        t
    }

    fn file_of(&mut self, span: Span) -> u32 {
        let name = span.file();
        if let Some(f) = self.files.get(self.last_file) {
            if f.name == name {
                return self.last_file as u32 + 1;
            }
        }
        let i = match self.files.iter().position(|f| f.name == name) {
            Some(i) => i,
            None => {
                self.files.push(File { name, span, next: 0 });
                self.files.len() - 1
            }
        };
        self.last_file = i;
        i as u32 + 1
    }

    /// Where a compiler span sits, without keeping it.
    fn place(&mut self, span: Span) -> ffi::Span {
        let file = self.file_of(span);
        #[cfg(tessoc_nightly)]
        {
            let r = span.byte_range();
            let lo = u32::try_from(r.start).unwrap_or(u32::MAX);
            let hi = u32::try_from(r.end).unwrap_or(u32::MAX);
            ffi::Span { file, lo, hi }
        }
        #[cfg(not(tessoc_nightly))]
        {
            let f = &mut self.files[file as usize - 1];
            let lo = f.next;
            f.next = f.next.saturating_add(1);
            ffi::Span { file, lo, hi: lo.saturating_add(1) }
        }
    }

    /// Records a span sent to the plug-in.
    pub(crate) fn send(&mut self, span: Span) -> ffi::Span {
        let at = self.place(span);
        let i = self.sent.len() as u32;
        self.sent.push(Sent { at, span });
        self.by_lo.entry(key2(at.file, at.lo)).or_insert(i);
        self.by_hi.entry(key2(at.file, at.hi)).or_insert(i);
        at
    }

    /// Records a group's whole span under the range its delimiters cover.
    pub(crate) fn send_group(&mut self, open: ffi::Span, close: ffi::Span, whole: Span) {
        if open.file == close.file {
            self.groups.entry((key2(open.file, open.lo), close.hi)).or_insert(whole);
        }
    }

    /// The plug-in's span as the reference host resolves it: file 0, an
    /// unknown file or a reversed range is the call site.
    pub(crate) fn resolve(&self, s: ffi::Span) -> ffi::Span {
        if s.file == 0 || s.file as usize > self.files.len() || s.lo > s.hi {
            self.site
        } else {
            s
        }
    }

    /// The local path of the file behind a span.
    pub(crate) fn local_file(&self, s: ffi::Span) -> Option<std::path::PathBuf> {
        let s = self.resolve(s);
        self.files[s.file as usize - 1].span.local_file()
    }

    /// A compiler span for a span of the plug-in's answer.
    pub(crate) fn back(&mut self, s: ffi::Span) -> Span {
        if s.file == 0 || s.file as usize > self.files.len() {
            return Span::call_site();
        }
        if let Some((k, v)) = self.last_back {
            if k == s {
                return v;
            }
        }
        let v = self.lookup(s);
        self.last_back = Some((s, v));
        v
    }

    fn lookup(&mut self, s: ffi::Span) -> Span {
        let start = match self.by_lo.get(&key2(s.file, s.lo)) {
            Some(&i) => {
                let e = &self.sent[i as usize];
                if e.at.hi == s.hi {
                    return e.span;
                }
                Some(e.span)
            }
            None => self.containing(s.file, s.lo),
        };
        let Some(start) = start else { return Span::call_site() };
        if s.hi <= s.lo {
            return start;
        }
        let end = match self.by_hi.get(&key2(s.file, s.hi)) {
            Some(&i) => Some(self.sent[i as usize].span),
            None => self.containing(s.file, s.hi - 1),
        };
        match end {
            Some(end) => join(start, end),
            None => start,
        }
    }

    /// The span sent that covers `pos`, the last to start before it: a span
    /// the plug-in made inside a token (a part of a literal).
    fn containing(&mut self, file: u32, pos: u32) -> Option<Span> {
        if self.sorted.is_empty() {
            self.sorted = (0..self.sent.len() as u32).collect();
            let sent = &self.sent;
            self.sorted.sort_by_key(|&i| (sent[i as usize].at.file, sent[i as usize].at.lo));
        }
        let sent = &self.sent;
        let n = self.sorted.partition_point(|&i| {
            let at = sent[i as usize].at;
            (at.file, at.lo) <= (file, pos)
        });
        let &i = self.sorted[..n].last()?;
        let at = sent[i as usize].at;
        (at.file == file && pos < at.hi.max(at.lo + 1)).then(|| sent[i as usize].span)
    }

    /// The compiler span for a group of the answer.
    pub(crate) fn back_group(&mut self, open: ffi::Span, close: ffi::Span) -> Span {
        if open.file != 0 && open.file == close.file {
            if let Some(&whole) = self.groups.get(&(key2(open.file, open.lo), close.hi)) {
                return whole;
            }
        }
        let o = self.back(open);
        if close == open {
            return o;
        }
        let c = self.back(close);
        join(o, c)
    }
}

/// The span covering both, or the first when the compiler cannot join them.
pub(crate) fn join(a: Span, b: Span) -> Span {
    #[cfg(tessoc_nightly)]
    {
        a.join(b).unwrap_or(a)
    }
    #[cfg(not(tessoc_nightly))]
    {
        let _ = b;
        a
    }
}

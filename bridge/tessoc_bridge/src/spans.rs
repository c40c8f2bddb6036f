//! Spans across the interface. Every compiler span sent to the plug-in is
//! kept in order and crosses as its position in that order: file handle 1,
//! `lo` its index, `hi` one more (file 0 is the call site, as the interface
//! says). Asking the compiler for each token's file and byte range would
//! cost two of its calls per token, more than all the rest of the input's
//! conversion; positions cost nothing, and a span that comes back maps to
//! the very span it came from.
//!
//! What the plug-in can do with spans keeps working: a join of two spans
//! covers the positions between them and comes back as the compiler's join
//! of its ends (the first end when they are in different files, as the
//! reference host keeps the first); the host's join and local_file ask the
//! compiler about the spans behind the positions, when they are called.

use proc_macro::Span;

use crate::ffi;

/// The one file handle of the spans sent.
const FILE: u32 = 1;

struct Sent {
    span: Span,
    // For a group's open delimiter: the close's position and the group's
    // whole span, which it gets back when both delimiters come back.
    group: Option<(u32, Span)>,
}

pub(crate) struct SpanTable {
    sent: Vec<Sent>,
    site: ffi::Span,
}

impl SpanTable {
    pub(crate) fn new() -> SpanTable {
        let mut t = SpanTable { sent: Vec::new(), site: ffi::Span::default() };
        t.site = t.send(Span::call_site());
        t
    }

    /// Records a span sent to the plug-in.
    pub(crate) fn send(&mut self, span: Span) -> ffi::Span {
        let lo = self.sent.len() as u32;
        self.sent.push(Sent { span, group: None });
        ffi::Span { file: FILE, lo, hi: lo + 1 }
    }

    /// Records a group's delimiters and its whole span.
    pub(crate) fn send_group(&mut self, open: Span, close: Span, whole: Span) -> (ffi::Span, ffi::Span) {
        let o = self.send(open);
        let c = self.send(close);
        self.sent[o.lo as usize].group = Some((c.lo, whole));
        (o, c)
    }

    /// The plug-in's span as the reference host resolves it: the call site
    /// for file 0 and for a span that names no span sent.
    pub(crate) fn resolve(&self, s: ffi::Span) -> ffi::Span {
        if self.names_sent(s) {
            s
        } else {
            self.site
        }
    }

    /// Whether `s` covers positions of spans sent.
    fn names_sent(&self, s: ffi::Span) -> bool {
        s.file == FILE && s.lo < s.hi && s.hi as usize <= self.sent.len()
    }

    /// The local path of the file behind a span.
    pub(crate) fn local_file(&self, s: ffi::Span) -> Option<std::path::PathBuf> {
        self.sent[self.resolve(s).lo as usize].span.local_file()
    }

    /// The smallest span covering both, if they are in the same file.
    pub(crate) fn join(&self, a: ffi::Span, b: ffi::Span) -> Option<ffi::Span> {
        let (a, b) = (self.resolve(a), self.resolve(b));
        let file = |s: ffi::Span| self.sent[s.lo as usize].span.file();
        (file(a) == file(b)).then(|| ffi::Span { file: FILE, lo: a.lo.min(b.lo), hi: a.hi.max(b.hi) })
    }

    /// A compiler span for a span of the plug-in's answer.
    pub(crate) fn back(&self, s: ffi::Span) -> Span {
        if !self.names_sent(s) {
            return Span::call_site();
        }
        let start = self.sent[s.lo as usize].span;
        if s.hi == s.lo + 1 {
            return start;
        }
        join(start, self.sent[s.hi as usize - 1].span)
    }

    /// The compiler span for a group of the answer.
    pub(crate) fn back_group(&self, open: ffi::Span, close: ffi::Span) -> Span {
        if open.file == FILE && close.file == FILE && open.hi == open.lo + 1 && close.hi == close.lo + 1 {
            if let Some(Sent { group: Some((c, whole)), .. }) = self.sent.get(open.lo as usize) {
                if *c == close.lo {
                    return *whole;
                }
            }
        }
        let o = self.back(open);
        if close == open {
            return o;
        }
        join(o, self.back(close))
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

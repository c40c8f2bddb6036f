//! An example crate for `tessoc-expand`: the README's main job expands it
//! with the plug-ins built beside the host. It grows as the macros land;
//! the plain Rust in it comes out token for token.

#![allow(dead_code)]

use tessoc_index_macros::newtype_index;

newtype_index! {
    /// The position of a token in its stream.
    pub struct TokenIdx {}
}

/// A position in a source file.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub struct Span {
    pub lo: u32,
    pub hi: u32,
}

/// What a token is.
#[derive(Clone, Debug, PartialEq)]
pub enum TokenKind {
    Ident(String),
    Literal { text: String, suffix: Option<String> },
    Punct(char),
}

pub struct Token {
    pub kind: TokenKind,
    pub span: Span,
}

impl Span {
    pub const DUMMY: Span = Span { lo: 0, hi: 0 };

    pub fn to(self, other: Span) -> Span {
        Span { lo: self.lo.min(other.lo), hi: self.hi.max(other.hi) }
    }
}

pub mod version {
    /// The compiler's version.
    #[derive(Clone, Copy, Debug, PartialEq, Eq, PartialOrd, Ord)]
    pub struct Version {
        pub major: u16,
        pub minor: u16,
        pub patch: u16,
    }
}

use tessoc_macros::{current_tessoc_version, extension};

/// Measures of a span, declared as a trait by `extension`.
#[extension(pub trait SpanExt)]
impl Span {
    fn len(&self) -> u32 {
        self.hi - self.lo
    }

    fn is_empty(&self) -> bool {
        self.lo == self.hi
    }
}

impl version::Version {
    /// The version of the compiler being built, read from `CFG_RELEASE`.
    pub const CURRENT: version::Version = current_tessoc_version!();
}

use tessoc_macros::{Decodable, Encodable, HashStable_Generic};

/// What a hashing context of this crate provides.
pub trait HashStableContext {}

/// A literal token, written by its variant tag and then its fields, and
/// hashed by a context of this crate; the cached text takes no part.
#[derive(Encodable, Decodable, HashStable_Generic)]
pub enum Lit {
    Int { value: u64, suffix: Option<String> },
    Str(#[stable_hasher(ignore)] String, Span),
    Bool(bool),
}

use tessoc_macros::{Lift, PrintAttribute, TypeFoldable, TypeVisitable, Walkable};

/// A type bound in a generic context: folded and visited field by field,
/// lifted into another type context; the span stays as it is.
#[derive(TypeFoldable, TypeVisitable, Lift)]
pub struct Bound<'tcx, T> {
    pub ty: T,
    pub region: Region<'tcx>,
    #[type_foldable(identity)]
    #[type_visitable(ignore)]
    pub span: Span,
}

/// A syntax node that both walks hand to the visitor field by field; the
/// token list goes with a label, the cached length is skipped.
#[derive(Walkable)]
pub struct Call {
    pub callee: Path,
    #[visitable(extra = "argument")]
    pub args: Vec<Expr>,
    #[visitable(ignore)]
    pub cached_len: u32,
}

/// An attribute's parsed form, printed as `Inline(Always)` or
/// `Deprecated {since: ..., note: ...}`.
#[derive(PrintAttribute)]
pub enum AttrKind {
    Inline(InlineKind),
    Deprecated { since: Symbol, note: Option<Symbol> },
    MustUse,
}

//! An example crate: a small piece of a compiler's front end that uses
//! every macro of the plug-ins. The README's main job builds it with cargo,
//! the macros coming from the proc-macro crates of bridge/ and the host
//! crates from the stubs of tests/stubs/, and runs its tests; a compile
//! check also expands it with `tessoc-expand` and builds the expansion as a
//! library against the same stubs. The plain Rust in it comes out token for
//! token.

// What the compile checks (tests/README.md) need, as .cargo/config.toml
// sets it for cargo:
// host-env: TROVEK_CRATE_NAME=tessoc_example
// host-env: CFG_RELEASE=1.94.0-nightly
// data: ../messages.ftl
// rustc-env: RUSTC_BOOTSTRAP=1
// crate-type: lib

// The query functions allow a lint of the host's own tool.
#![feature(register_tool)]
#![register_tool(tessoc)]
#![allow(dead_code)]

// The host's layout and lint attributes that index types carry.
#[macro_use]
extern crate tessoc_host_attrs;

use tessoc_ast_pretty::pp::Printer;
use tessoc_fluent_macro::fluent_messages;
use tessoc_index_macros::newtype_index;
use tessoc_macros::{current_tessoc_version, extension, symbols, tessoc_queries};
use tessoc_macros::{Decodable, Encodable, HashStable_Generic};
use tessoc_macros::{Diagnostic, Subdiagnostic};
use tessoc_macros::{Lift, PrintAttribute, TypeFoldable, TypeVisitable, Walkable};
use tessoc_middle::ty::{Region, TyCtxt};
use tessoc_span::Span;

// ---- Symbols and indices ----

/// An interned string: its index in the `Interner`.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash)]
pub struct Symbol(u32);

impl Symbol {
    pub const fn new(index: u32) -> Self {
        Symbol(index)
    }
}

pub struct Interner {
    strings: Vec<&'static str>,
}

impl Interner {
    fn prefill(predefined: &[&'static str], extra: &[&'static str]) -> Self {
        Interner { strings: predefined.iter().chain(extra).copied().collect() }
    }

    pub fn get(&self, symbol: Symbol) -> &'static str {
        self.strings[symbol.0 as usize]
    }
}

// The predefined symbols; `release` is read from CFG_RELEASE at expansion.
symbols! {
    Keywords {
        Empty: "",
        Fn: "fn",
        Let: "let",
    }

    Symbols {
        deprecated,
        inline,
        must_use,
        note,
        since,
        release: env!("CFG_RELEASE"),
    }
}

pub mod kw {
    pub use super::kw_generated::*;
}

pub mod sym {
    pub use super::sym_generated::*;
}

newtype_index! {
    /// The position of a token in its stream.
    pub struct TokenIdx {}
}

// ---- Spans and versions ----

/// Measures of a span, declared as a trait by `extension`.
#[extension(pub trait SpanExt)]
impl Span {
    fn len(&self) -> u32 {
        self.hi - self.lo
    }

    fn to(self, other: Span) -> Span {
        Span { lo: self.lo.min(other.lo), hi: self.hi.max(other.hi) }
    }
}

/// The compiler's version.
#[derive(Clone, Copy, Debug, PartialEq, Eq, PartialOrd, Ord)]
pub struct Version {
    pub major: u16,
    pub minor: u16,
    pub patch: u16,
}

impl Version {
    /// The version of the compiler being built, read from `CFG_RELEASE`.
    pub const CURRENT: Version = current_tessoc_version!();
}

// ---- Tokens: serialized and stably hashed ----

/// What a hashing context of this crate provides.
pub trait HashStableContext {}

/// A literal token, written by its variant tag and then its fields, and
/// hashed by a context of this crate; the cached text takes no part.
#[derive(Clone, Debug, Encodable, Decodable, HashStable_Generic)]
pub enum Lit {
    Int { value: u64, suffix: Option<String> },
    Str(#[stable_hasher(ignore)] String, Span),
    Bool(bool),
}

// ---- Syntax: walked by visitors, attributes printed ----

/// A path, as `a::b`.
pub struct Path {
    pub segments: Vec<Symbol>,
    pub span: Span,
}

/// An expression, as far as calls go.
pub enum Expr {
    Path(Path),
    Lit(Lit),
    Call(Call),
}

/// A call: both walks hand the callee to the visitor, then the arguments
/// with their role; the cached length is skipped.
#[derive(Walkable)]
pub struct Call {
    pub callee: Path,
    #[visitable(extra = "argument")]
    pub args: Vec<Expr>,
    #[visitable(ignore)]
    pub cached_len: u32,
}

/// The visitor that walks syntax by shared reference.
pub mod visit {
    use crate::{Expr, Path};
    use tessoc_ast_ir::visit::VisitorResult;

    pub trait Visitor<'ast>: Sized {
        type Result: VisitorResult;
        fn visit_path(&mut self, path: &'ast Path) -> Self::Result;
        fn visit_expr(&mut self, expr: &'ast Expr, role: &'static str) -> Self::Result;
    }

    pub trait Walkable<'ast, V: Visitor<'ast>> {
        fn walk_ref(&'ast self, visitor: &mut V) -> V::Result;
    }

    /// How a field is handed to the visitor, with its extra argument.
    pub trait Visitable<'ast, V: Visitor<'ast>> {
        type Extra;
        fn visit(&'ast self, visitor: &mut V, extra: Self::Extra) -> V::Result;
    }

    impl<'ast, V: Visitor<'ast>> Visitable<'ast, V> for Path {
        type Extra = ();
        fn visit(&'ast self, visitor: &mut V, (): ()) -> V::Result {
            visitor.visit_path(self)
        }
    }

    impl<'ast, V: Visitor<'ast>> Visitable<'ast, V> for Vec<Expr> {
        type Extra = &'static str;
        fn visit(&'ast self, visitor: &mut V, role: &'static str) -> V::Result {
            for expr in self {
                tessoc_ast_ir::try_visit!(visitor.visit_expr(expr, role));
            }
            V::Result::output()
        }
    }
}

/// The visitor that walks syntax by mutable reference.
pub mod mut_visit {
    use crate::{Expr, Path};

    pub trait MutVisitor: Sized {
        fn visit_path(&mut self, path: &mut Path);
        fn visit_expr(&mut self, expr: &mut Expr, role: &'static str);
    }

    pub trait MutWalkable<V: MutVisitor> {
        fn walk_mut(&mut self, visitor: &mut V);
    }

    pub trait MutVisitable<V: MutVisitor> {
        type Extra;
        fn visit_mut(&mut self, visitor: &mut V, extra: Self::Extra);
    }

    impl<V: MutVisitor> MutVisitable<V> for Path {
        type Extra = ();
        fn visit_mut(&mut self, visitor: &mut V, (): ()) {
            visitor.visit_path(self)
        }
    }

    impl<V: MutVisitor> MutVisitable<V> for Vec<Expr> {
        type Extra = &'static str;
        fn visit_mut(&mut self, visitor: &mut V, role: &'static str) {
            for expr in self {
                visitor.visit_expr(expr, role);
            }
        }
    }
}

/// How an attribute's parsed form prints itself.
pub trait PrintAttribute {
    fn should_render(&self) -> bool;
    fn print_attribute(&self, p: &mut Printer);
}

impl PrintAttribute for Symbol {
    fn should_render(&self) -> bool {
        true
    }
    fn print_attribute(&self, p: &mut Printer) {
        p.word(&format!("{self:?}"));
    }
}

impl<T: PrintAttribute> PrintAttribute for Option<T> {
    fn should_render(&self) -> bool {
        self.as_ref().is_some_and(T::should_render)
    }
    fn print_attribute(&self, p: &mut Printer) {
        if let Some(value) = self {
            value.print_attribute(p);
        }
    }
}

/// How `#[inline]` asks for a function to be inlined.
#[derive(PrintAttribute)]
pub enum InlineKind {
    Always,
    Never,
}

/// An attribute's parsed form, printed as `Inline(Always)` or
/// `Deprecated {since: ..., note: ...}`.
#[derive(PrintAttribute)]
pub enum AttrKind {
    Inline(InlineKind),
    Deprecated { since: Symbol, note: Option<Symbol> },
    MustUse,
}

// ---- Types: folded, visited and lifted ----

/// A type bound in the type context: folded and visited field by field,
/// lifted into another context; the span stays as it is.
#[derive(TypeFoldable, TypeVisitable, Lift)]
pub struct Bound<'tcx, T> {
    pub ty: T,
    pub region: Region<'tcx>,
    #[type_foldable(identity)]
    #[type_visitable(ignore)]
    pub span: Span,
}

/// The type IR, generic over its interner.
pub mod ir {
    use tessoc_type_ir::Interner;
    use tessoc_type_ir_macros::{Lift_Generic, TypeFoldable_Generic, TypeVisitable_Generic};

    /// A function signature: its types fold and visit, and lift into
    /// another interner; whether it is variadic is kept as it is.
    #[derive(TypeFoldable_Generic, TypeVisitable_Generic, Lift_Generic)]
    pub struct FnSig<I: Interner> {
        pub inputs: Vec<I::Ty>,
        pub output: I::Ty,
        #[type_foldable(identity)]
        pub c_variadic: bool,
    }
}

// ---- Queries ----

tessoc_queries! {
    /// The symbols that the crate declares.
    query crate_symbols(_: ()) -> &'tcx [Symbol] {
        arena_cache
        eval_always
        desc { "collecting the symbols of the crate" }
    }
    /// The literal at a token, if it holds one.
    query literal_at(token: TokenIdx) -> Option<Lit> {
        desc { "reading the literal at token {:?}", token }
        cache_on_disk_if { true }
        feedable
    }
}

// The query system's tables, made from the list of all queries.
macro_rules! define_queries {
    ($($(#[$doc:meta])* [$($modifier:tt)*] fn $name:ident($key:ty) -> $value:ty,)*) => {
        pub mod query {
            use crate::*;

            /// The functions that compute the queries.
            pub struct Providers {
                $($(#[$doc])* pub $name: for<'tcx> fn(TyCtxt<'tcx>, $key) -> $value,)*
            }

            pub mod queries {
                $(pub mod $name {
                    #[allow(unused_imports)] // a key of std types names nothing of ours
                    use crate::*;
                    pub type Key<'tcx> = $key;
                })*
            }
        }
    };
}

macro_rules! feedable_names {
    ($([$($modifier:tt)*] fn $name:ident($key:ty) -> $value:ty,)*) => {
        /// The queries whose values may be fed instead of computed.
        pub const FEEDABLE_QUERIES: &[&str] = &[$(stringify!($name)),*];
    };
}

tessoc_with_all_queries!(define_queries!);
tessoc_feedable_queries!(feedable_names!);

// ---- Diagnostics, with their messages in ../messages.ftl ----

fluent_messages! { "../messages.ftl" }

/// A literal with a suffix that its kind does not take.
#[derive(Diagnostic)]
#[diag(example_unknown_suffix)]
pub struct UnknownSuffix {
    #[primary_span]
    #[label]
    pub span: Span,
    pub suffix: String,
    pub kind: &'static str,
    #[subdiagnostic]
    pub hint: Option<SuffixHint>,
}

/// The suffix to write instead.
#[derive(Subdiagnostic)]
#[suggestion(example_suffix_hint, code = "{suggested}", applicability = "maybe-incorrect")]
pub struct SuffixHint {
    #[primary_span]
    pub span: Span,
    pub kind: &'static str,
    pub suggested: &'static str,
}

/// A character literal that holds more than one character. Every variable
/// of its message is a field, which the test that the derive adds
/// (`verify_example_char_too_long_*`) checks.
#[derive(Diagnostic)]
#[diag(example_char_too_long)]
pub struct CharTooLong {
    #[primary_span]
    pub span: Span,
    pub count: usize,
}

#[cfg(test)]
mod tests {
    use super::*;
    use tessoc_data_structures::stable_hasher::{HashStable, StableHasher};
    use tessoc_errors::{Diag, DiagCtxtHandle, Diagnostic, Level};
    use tessoc_middle::ty::GlobalCtxt;
    use tessoc_serialize::{Decodable, Encodable, MemDecoder, MemEncoder};

    #[test]
    fn symbols_are_numbered_and_prefilled() {
        let interner = Interner::with_extra_symbols(&["extra"]);
        assert_eq!(interner.get(kw::Empty), "");
        assert_eq!(interner.get(kw::Let), "let");
        assert_eq!(interner.get(sym::must_use), "must_use");
        // After the ten digits, the values read from the environment.
        assert_eq!(interner.get(sym::release), env!("CFG_RELEASE"));
        assert_eq!(interner.get(Symbol::new(PREDEFINED_SYMBOLS_COUNT)), "extra");
    }

    #[test]
    fn version_is_read_from_cfg_release() {
        let numbers: Vec<u16> =
            env!("CFG_RELEASE").split('-').next().unwrap().split('.').map(|n| n.parse().unwrap()).collect();
        let v = Version::CURRENT;
        assert_eq!([v.major, v.minor, v.patch], numbers[..]);
    }

    #[test]
    fn index_type() {
        let i = TokenIdx::from_usize(41) + 1;
        assert_eq!(i.as_u32(), 42);
        assert_eq!(format!("{i:?}"), "42");
        assert_eq!(TokenIdx::MAX.as_u32(), 0xFFFF_FF00);
        assert!(std::panic::catch_unwind(|| TokenIdx::from_u32(0xFFFF_FF01)).is_err());
    }

    #[test]
    fn extension_trait() {
        let a = Span { lo: 4, hi: 9 };
        assert_eq!(a.len(), 5);
        assert_eq!(a.to(Span { lo: 1, hi: 6 }), Span { lo: 1, hi: 9 });
    }

    #[test]
    fn literals_round_trip_and_hash_without_their_text() {
        let lits = [
            Lit::Int { value: 300, suffix: Some("u16".to_string()) },
            Lit::Str("cached".to_string(), Span { lo: 2, hi: 10 }),
            Lit::Bool(true),
        ];
        for lit in &lits {
            let mut e = MemEncoder::default();
            lit.encode(&mut e);
            let mut d = MemDecoder::new(&e.data);
            assert_eq!(format!("{:?}", Lit::decode(&mut d)), format!("{lit:?}"));
            assert_eq!(d.remaining(), 0);
        }
        struct Hcx;
        impl HashStableContext for Hcx {}
        let mut hasher = StableHasher::new();
        lits[1].hash_stable(&mut Hcx, &mut hasher);
        assert!(!hasher.log.iter().any(|entry| entry.contains("cached")), "{:?}", hasher.log);
    }

    #[test]
    fn walk_hands_callee_then_arguments_with_their_role() {
        struct Names(Vec<String>);
        impl<'ast> visit::Visitor<'ast> for Names {
            type Result = ();
            fn visit_path(&mut self, path: &'ast Path) {
                self.0.push(format!("path {:?}", path.segments));
            }
            fn visit_expr(&mut self, _: &'ast Expr, role: &'static str) {
                self.0.push(role.to_string());
            }
        }
        let path = |n| Path { segments: vec![Symbol::new(n)], span: Span { lo: 0, hi: 1 } };
        let call = Call { callee: path(1), args: vec![Expr::Path(path(2)), Expr::Lit(Lit::Bool(false))], cached_len: 7 };
        let mut names = Names(Vec::new());
        visit::Walkable::walk_ref(&call, &mut names);
        assert_eq!(names.0, ["path [Symbol(1)]", "argument", "argument"]);
    }

    #[test]
    fn attributes_print() {
        let mut p = tessoc_ast_pretty::pp::Printer::default();
        AttrKind::Inline(InlineKind::Always).print_attribute(&mut p);
        assert_eq!(p.out, "Inline(Always)");
        let mut p = tessoc_ast_pretty::pp::Printer::default();
        AttrKind::Deprecated { since: sym::since, note: None }.print_attribute(&mut p);
        // A field that would print nothing is left out, name and all.
        assert_eq!(p.out, "Deprecated {since: Symbol(7)}");
    }

    #[test]
    fn queries() {
        assert_eq!(FEEDABLE_QUERIES, ["literal_at"]);
        let gcx = GlobalCtxt::default();
        let tcx = TyCtxt::new(&gcx);
        assert_eq!(descs::literal_at(tcx, TokenIdx::from_u32(4)), "reading the literal at token 4");
    }

    #[test]
    fn diagnostics_are_built_from_their_messages() {
        let hint = SuffixHint { span: Span { lo: 3, hi: 5 }, kind: "integer", suggested: "u8" };
        let err = UnknownSuffix { span: Span { lo: 1, hi: 5 }, suffix: "q".to_string(), kind: "integer", hint: Some(hint) };
        let diag: Diag<'_> = err.into_diag(DiagCtxtHandle::default(), Level::Error);
        assert_eq!(diag.log[0], "new example_unknown_suffix");
        assert!(diag.log.contains(&"arg suffix=\"q\"".to_string()), "{:?}", diag.log);
        assert!(diag.log.iter().any(|l| l.starts_with("span_suggestions") && l.contains("[\"u8\"]")), "{:?}", diag.log);
        assert!(DEFAULT_LOCALE_RESOURCE.contains("example_char_too_long ="));
    }
}

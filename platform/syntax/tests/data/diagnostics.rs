//! Diagnostic types and derive inputs with helper attributes.

use std::borrow::Cow;
use std::fmt::Write as _;
use std::path::{Path, PathBuf};

use tessoc_macros::{Diagnostic, Subdiagnostic};
use tessoc_span::{Span, Symbol};

#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, Encodable, Decodable)]
pub enum Level {
    Bug,
    Fatal,
    Error { lint: bool },
    Warning(Option<LintExpectationId>),
    Note,
    Help,
    FailureNote,
    Allow,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, Encodable, Decodable)]
pub struct LintExpectationId {
    pub attr_index: u16,
    pub lint_index: Option<u16>,
}

#[derive(Clone, Debug, PartialEq, Eq, HashStable_Generic)]
pub struct SubDiagnostic {
    pub level: Level,
    pub messages: Vec<(DiagMessage, Style)>,
    #[stable_hasher(ignore)]
    pub span: MultiSpan,
    #[stable_hasher(project(name))]
    pub owner: Ident,
}

#[derive(Clone, Debug, PartialEq, Eq, Hash)]
pub enum DiagMessage {
    Str(Cow<'static, str>),
    Translated(Cow<'static, str>),
    FluentIdentifier(Cow<'static, str>, Option<Cow<'static, str>>),
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, Default)]
pub enum Style {
    #[default]
    NoStyle,
    MainHeaderMsg,
    HeaderMsg,
    LineAndColumn,
    LineNumber,
    Quotation,
    UnderlinePrimary,
    UnderlineSecondary,
    LabelPrimary,
    LabelSecondary,
    Level(Level),
    Highlight,
    Addition,
    Removal,
}

#[derive(Clone, Debug, Default, PartialEq, Eq, Hash)]
pub struct MultiSpan {
    primary_spans: Vec<Span>,
    span_labels: Vec<(Span, DiagMessage)>,
}

impl MultiSpan {
    #[inline]
    pub fn new() -> MultiSpan {
        MultiSpan { primary_spans: vec![], span_labels: vec![] }
    }

    pub fn from_span(primary_span: Span) -> MultiSpan {
        MultiSpan { primary_spans: vec![primary_span], span_labels: vec![] }
    }

    pub fn push_span_label(&mut self, span: Span, label: impl Into<DiagMessage>) {
        self.span_labels.push((span, label.into()));
    }

    pub fn primary_span(&self) -> Option<Span> {
        self.primary_spans.first().cloned()
    }

    pub fn has_primary_spans(&self) -> bool {
        !self.is_dummy()
    }

    pub fn is_dummy(&self) -> bool {
        self.primary_spans.iter().all(|sp| sp.is_dummy())
    }

    pub fn replace(&mut self, before: Span, after: Span) -> bool {
        let mut replacements_occurred = false;
        for primary_span in &mut self.primary_spans {
            if *primary_span == before {
                *primary_span = after;
                replacements_occurred = true;
            }
        }
        for span_label in &mut self.span_labels {
            if span_label.0 == before {
                span_label.0 = after;
                replacements_occurred = true;
            }
        }
        replacements_occurred
    }
}

impl From<&'static str> for DiagMessage {
    fn from(s: &'static str) -> Self {
        DiagMessage::Str(Cow::Borrowed(s))
    }
}

impl From<String> for DiagMessage {
    fn from(s: String) -> Self {
        DiagMessage::Str(Cow::Owned(s))
    }
}

#[derive(Diagnostic)]
#[diag(parse_unexpected_token, code = E0001)]
pub struct UnexpectedToken {
    #[primary_span]
    #[label]
    pub span: Span,
    pub token: Symbol,
    #[suggestion(parse_suggest_remove, code = "", applicability = "machine-applicable", style = "verbose")]
    pub remove: Option<Span>,
    #[note]
    pub previous: Option<Span>,
    #[help(parse_help_semicolon)]
    pub missing_semicolon: bool,
    #[subdiagnostic]
    pub sugg: Option<AddParens>,
}

#[derive(Subdiagnostic)]
#[multipart_suggestion(parse_add_parens, applicability = "maybe-incorrect")]
pub struct AddParens {
    #[suggestion_part(code = "(")]
    pub lo: Span,
    #[suggestion_part(code = ")")]
    pub hi: Span,
}

#[derive(Diagnostic)]
pub enum BadAttr {
    #[diag(attr_malformed)]
    Malformed {
        #[primary_span]
        span: Span,
        #[skip_arg]
        raw: String,
    },
    #[diag(attr_unknown)]
    #[note(attr_note_unknown)]
    Unknown(#[primary_span] Span, Symbol),
}

#[derive(Subdiagnostic)]
pub enum ExpectedBinding<'a> {
    #[label(expected_binding_label)]
    Label {
        #[primary_span]
        span: Span,
        name: &'a str,
    },
    #[suggestion(expected_binding_sugg, code = "{name}: {ty}", applicability = "has-placeholders")]
    Suggest {
        #[primary_span]
        span: Span,
        name: String,
        ty: String,
    },
}

#[derive(Clone, PartialEq, Eq, PartialOrd, Ord, Hash, Debug, TyEncodable, TyDecodable, TypeFoldable, TypeVisitable)]
pub enum Region<'tcx> {
    ReEarlyParam(EarlyParamRegion),
    ReBound(DebruijnIndex, BoundRegion),
    ReStatic,
    ReVar(RegionVid),
    #[type_foldable(identity)]
    #[type_visitable(ignore)]
    ReErased(&'tcx ()),
}

#[derive(Copy, Clone, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
#[derive(TyEncodable, TyDecodable, HashStable, Lift)]
pub struct EarlyParamRegion {
    pub index: u32,
    pub name: Symbol,
}

#[derive(Copy, Clone, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub struct DebruijnIndex(u32);

#[derive(Copy, Clone, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub struct BoundRegion {
    pub var: u32,
    pub kind: BoundRegionKind,
}

#[derive(Copy, Clone, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub enum BoundRegionKind {
    Anon,
    Named(DefId, Symbol),
    ClosureEnv,
}

#[derive(Copy, Clone, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub struct RegionVid(u32);

#[derive(Copy, Clone, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub struct DefId {
    pub krate: u32,
    pub index: u32,
}

#[derive(Copy, Clone, Debug, PartialEq, Eq, Hash)]
pub struct Ident {
    pub name: Symbol,
    pub span: Span,
}

#[derive(TypeVisitable_Generic, TypeFoldable_Generic, Lift_Generic)]
#[derive_where(Clone, Copy, Hash, PartialEq, Eq; I: Interner)]
pub enum TyKind<I: Interner> {
    Bool,
    Char,
    Int(IntTy),
    Adt(I::AdtDef, I::GenericArgs),
    Foreign(I::DefId),
    Str,
    Array(I::Ty, I::Const),
    Slice(I::Ty),
    RawPtr(I::Ty, Mutability),
    Ref(I::Region, I::Ty, Mutability),
    FnDef(I::DefId, I::GenericArgs),
    FnPtr(ty::Binder<I, FnSigTys<I>>, FnHeader<I>),
    Dynamic(I::BoundExistentialPredicates, I::Region, DynKind),
    Closure(I::DefId, I::GenericArgs),
    Never,
    Tuple(I::Tys),
    Alias(AliasTyKind, AliasTy<I>),
    Param(I::ParamTy),
    Bound(DebruijnIndex, I::BoundTy),
    Placeholder(I::PlaceholderTy),
    Infer(InferTy),
    Error(I::ErrorGuaranteed),
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Hash, PartialOrd, Ord)]
pub enum Mutability {
    Not,
    Mut,
}

pub union Punned {
    pub f: f32,
    pub u: u32,
}

pub struct Emitter<'a, W: ?Sized + std::io::Write = dyn std::io::Write + Send> {
    out: &'a mut W,
    ui_testing: bool,
    source_root: Option<&'a Path>,
    diagnostic_width: Option<usize>,
}

impl<'a, W> Emitter<'a, W>
where
    W: ?Sized + std::io::Write,
{
    pub fn new(out: &'a mut W) -> Self {
        Emitter { out, ui_testing: false, source_root: None, diagnostic_width: None }
    }

    pub fn ui_testing(self, ui_testing: bool) -> Self {
        Self { ui_testing, ..self }
    }

    fn level_str(level: Level) -> &'static str {
        match level {
            Level::Bug => "error: internal compiler error",
            Level::Fatal | Level::Error { .. } => "error",
            Level::Warning(_) => "warning",
            Level::Note | Level::FailureNote => "note",
            Level::Help => "help",
            Level::Allow => panic!("Shouldn't call on allowed error"),
        }
    }

    pub fn emit(&mut self, level: Level, message: &DiagMessage, children: &[SubDiagnostic]) -> std::io::Result<()> {
        let text: Cow<'_, str> = match message {
            DiagMessage::Str(s) | DiagMessage::Translated(s) => s.clone(),
            DiagMessage::FluentIdentifier(id, Some(attr)) => format!("{id}.{attr}").into(),
            DiagMessage::FluentIdentifier(id, None) => Cow::Borrowed(&**id),
        };
        writeln!(self.out, "{}: {}", Self::level_str(level), text)?;
        for child in children.iter().filter(|c| !matches!(c.level, Level::Allow)) {
            let mut line = String::with_capacity(80);
            write!(&mut line, "  = {}: ", Self::level_str(child.level)).unwrap();
            for (msg, _style) in &child.messages {
                if let DiagMessage::Str(s) = msg {
                    line.push_str(s);
                }
            }
            if let Some(width) = self.diagnostic_width {
                line.truncate(width.saturating_sub(1));
            }
            writeln!(self.out, "{line}")?;
        }
        self.out.flush()
    }

    pub fn relative<'p>(&self, path: &'p Path) -> Cow<'p, Path> {
        match self.source_root {
            Some(root) if !self.ui_testing => match path.strip_prefix(root) {
                Ok(rel) => Cow::Borrowed(rel),
                Err(_) => Cow::Owned(PathBuf::from(path)),
            },
            _ => Cow::Borrowed(path),
        }
    }
}

pub fn literals() -> (u8, i64, u128, f32, f64, char, &'static str, &'static [u8], bool) {
    let a = 0xffu8;
    let b = -9_223_372_036_854_775_807i64 - 1;
    let c = 0o777_u128 << 64 | 0b1010;
    let d = 1.5e-3f32;
    let e = 2.;
    let f = '\u{1F980}';
    let g = r#"raw "string" with quotes"#;
    let h = b"bytes\x00\n";
    let i = !false && 3 >= 2;
    let mut x = 1u32;
    x >>= 1;
    x <<= 2;
    x ^= 0x55;
    x %= 7;
    let _nested: Vec<Vec<u8>>= vec![vec![1], vec![]];
    let r#type = r#type::value() + 0;
    (a, b, c as u128 as u128, d, e, f, g, h, i && x > r#type)
}

mod r#type {
    pub fn value() -> u32 {
        3
    }
}

pub fn render_list<T, I>(items: I, sep: &str) -> String
where
    I: IntoIterator<Item = T>,
    I::IntoIter: ExactSizeIterator,
    T: std::fmt::Display,
{
    let iter = items.into_iter();
    let n = iter.len();
    let mut out = String::new();
    for (i, item) in iter.enumerate() {
        let _ = match (i, n) {
            (0, _) => write!(out, "{item}"),
            (i, n) if i + 1 == n && n > 2 => write!(out, "{sep} and {item}"),
            (_, 2) => write!(out, " and {item}"),
            _ => write!(out, "{sep} {item}"),
        };
    }
    out
}

pub fn levenshtein(a: &str, b: &str) -> usize {
    let b_len = b.chars().count();
    if a.is_empty() {
        return b_len;
    }
    let mut dcol: Vec<_> = (0..=b_len).collect();
    let mut t_last = 0;
    for (i, sc) in a.chars().enumerate() {
        let mut current = i;
        dcol[0] = current + 1;
        for (j, tc) in b.chars().enumerate() {
            let next = dcol[j + 1];
            if sc == tc {
                dcol[j + 1] = current;
            } else {
                dcol[j + 1] = std::cmp::min(current, next);
                dcol[j + 1] = std::cmp::min(dcol[j + 1], dcol[j]) + 1;
            }
            current = next;
            t_last = j;
        }
    }
    let _ = t_last;
    dcol[b_len]
}

pub fn find_best_match<'c>(candidates: &'c [Symbol], lookup: &str, dist: Option<usize>) -> Option<&'c Symbol> {
    let lookup_len = lookup.chars().count();
    let max_dist = dist.unwrap_or_else(|| std::cmp::max(lookup_len, 3) / 3);
    candidates
        .iter()
        .filter_map(|c| {
            let d = levenshtein(c.as_str(), lookup);
            (d <= max_dist).then_some((c, d))
        })
        .min_by_key(|&(_, d)| d)
        .map(|(c, _)| c)
}

#[allow(unused)]
fn shadowing_and_blocks(v: Option<&mut Vec<u32>>) -> u32 {
    let Some(v) = v else {
        return 0;
    };
    let total: u32 = { v.iter().copied().sum() };
    let doubled = if total > 10 { total * 2 } else if total > 5 { total + 5 } else { total };
    let label = 'found: {
        for (i, x) in v.iter_mut().enumerate() {
            if *x == doubled {
                *x += 1;
                break 'found i as u32;
            }
        }
        u32::MAX
    };
    v.retain(|&x| x % 2 == 0);
    v.sort_unstable_by(|a, b| b.cmp(a));
    v.dedup();
    match v.as_slice() {
        [a, b, rest @ ..] if !rest.is_empty() => a + b + rest.len() as u32 + label,
        [only] => *only,
        _ => label.wrapping_add(doubled),
    }
}

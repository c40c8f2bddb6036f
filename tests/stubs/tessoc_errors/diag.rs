//! The diagnostic being built, recording every call the derives' code makes,
//! and the traits the derives implement.

use std::fmt::Debug;
use std::marker::PhantomData;

use crate::{DiagMessage, SubdiagMessage};
pub use tessoc_span::MultiSpan;
use tessoc_span::Span;

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Applicability {
    MachineApplicable,
    MaybeIncorrect,
    HasPlaceholders,
    Unspecified,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum SuggestionStyle {
    HideCodeInline,
    HideCodeAlways,
    CompletelyHidden,
    ShowCode,
    ShowAlways,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Level {
    Error,
    Warning,
}

pub trait EmissionGuarantee {}
#[derive(Debug)]
pub struct ErrorGuaranteed;
impl EmissionGuarantee for ErrorGuaranteed {}
impl EmissionGuarantee for () {}

#[derive(Clone, Copy, Default)]
pub struct DiagCtxtHandle<'a>(PhantomData<&'a ()>);

impl From<DiagMessage> for SubdiagMessage {
    fn from(m: DiagMessage) -> Self {
        match m {
            DiagMessage::Str(s) => SubdiagMessage::Str(s),
            DiagMessage::FluentIdentifier(id, None) => SubdiagMessage::FluentIdentifier(id),
            DiagMessage::FluentIdentifier(_, Some(attr)) => SubdiagMessage::FluentAttr(attr),
        }
    }
}

fn text(m: &SubdiagMessage) -> String {
    match m {
        SubdiagMessage::Str(s) => format!("{s:?}"),
        SubdiagMessage::FluentIdentifier(id) => id.to_string(),
        SubdiagMessage::FluentAttr(a) => format!(".{a}"),
    }
}

/// Every call is appended to `log` as one line, so a test can compare them.
pub struct Diag<'a, G: EmissionGuarantee = ErrorGuaranteed> {
    pub level: Option<Level>,
    pub log: Vec<String>,
    args: Vec<String>,
    stored: Vec<String>,
    _marker: PhantomData<(&'a (), G)>,
}

impl<'a, G: EmissionGuarantee> Diag<'a, G> {
    pub fn new(_dcx: DiagCtxtHandle<'a>, level: Level, message: impl Into<DiagMessage>) -> Self {
        let mut d = Diag::lint();
        d.level = Some(level);
        d.log.push(format!("new {}", text(&message.into().into())));
        d
    }
    /// An empty diagnostic, as the host hands one to a lint decorator.
    pub fn lint() -> Self {
        Diag { level: None, log: Vec::new(), args: Vec::new(), stored: Vec::new(), _marker: PhantomData }
    }
    fn push(&mut self, line: String) -> &mut Self {
        self.log.push(line);
        self
    }
    pub fn primary_message(&mut self, m: impl Into<DiagMessage>) -> &mut Self {
        let t = text(&m.into().into());
        self.push(format!("primary {t}"))
    }
    pub fn arg(&mut self, name: &str, value: impl Debug) -> &mut Self {
        self.args.push(name.to_string());
        self.push(format!("arg {name}={value:?}"))
    }
    pub fn args(&self) -> &[String] {
        &self.args
    }
    pub fn store_args(&mut self) {
        self.stored = self.args.clone();
        self.log.push("store_args".to_string());
    }
    pub fn restore_args(&mut self) {
        self.args = std::mem::take(&mut self.stored);
        self.log.push("restore_args".to_string());
    }
    pub fn eagerly_translate(&mut self, m: impl Into<SubdiagMessage>) -> SubdiagMessage {
        let m = m.into();
        let t = format!("translate {} with {}", text(&m), self.args.join(","));
        self.log.push(t);
        m
    }
    pub fn code(&mut self, code: impl Debug) -> &mut Self {
        self.push(format!("code {code:?}"))
    }
    pub fn span(&mut self, sp: impl Into<MultiSpan>) -> &mut Self {
        let sp = sp.into();
        self.push(format!("span {:?}", sp.0))
    }
    pub fn subdiagnostic(&mut self, sub: impl Subdiagnostic) -> &mut Self {
        sub.add_to_diag(self);
        self
    }
    pub fn span_label(&mut self, sp: Span, m: impl Into<SubdiagMessage>) -> &mut Self {
        let t = text(&m.into());
        self.push(format!("span_label {sp:?} {t}"))
    }
    pub fn label(&mut self, sp: Span, m: impl Into<SubdiagMessage>) -> &mut Self {
        let t = text(&m.into());
        self.push(format!("label {sp:?} {t}"))
    }
    pub fn span_suggestions_with_style(
        &mut self,
        sp: Span,
        m: impl Into<SubdiagMessage>,
        code: impl IntoIterator<Item = String>,
        app: Applicability,
        style: SuggestionStyle,
    ) -> &mut Self {
        let t = text(&m.into());
        let code: Vec<String> = code.into_iter().collect();
        self.push(format!("span_suggestions {sp:?} {t} {code:?} {app:?} {style:?}"))
    }
    pub fn suggestions_with_style(
        &mut self,
        sp: Span,
        m: impl Into<SubdiagMessage>,
        code: impl IntoIterator<Item = String>,
        app: Applicability,
        style: SuggestionStyle,
    ) -> &mut Self {
        let t = text(&m.into());
        let code: Vec<String> = code.into_iter().collect();
        self.push(format!("suggestions {sp:?} {t} {code:?} {app:?} {style:?}"))
    }
    pub fn multipart_suggestion_with_style(
        &mut self,
        m: impl Into<SubdiagMessage>,
        parts: Vec<(Span, String)>,
        app: Applicability,
        style: SuggestionStyle,
    ) -> &mut Self {
        let t = text(&m.into());
        self.push(format!("multipart {t} {parts:?} {app:?} {style:?}"))
    }
}

macro_rules! message_methods {
    ($($name:ident $span_name:ident),*) => {
        impl<'a, G: EmissionGuarantee> Diag<'a, G> {
            $(
                pub fn $name(&mut self, m: impl Into<SubdiagMessage>) -> &mut Self {
                    let t = text(&m.into());
                    self.push(format!("{} {t}", stringify!($name)))
                }
                pub fn $span_name(&mut self, sp: impl Into<MultiSpan>, m: impl Into<SubdiagMessage>) -> &mut Self {
                    let t = text(&m.into());
                    let sp = sp.into();
                    self.push(format!("{} {:?} {t}", stringify!($span_name), sp.0))
                }
            )*
        }
    };
}
message_methods!(note span_note, note_once span_note_once, help span_help, help_once span_help_once, warn span_warn);

pub trait Diagnostic<'a, G: EmissionGuarantee = ErrorGuaranteed> {
    fn into_diag(self, dcx: DiagCtxtHandle<'a>, level: Level) -> Diag<'a, G>;
}

pub trait LintDiagnostic<'a, G: EmissionGuarantee> {
    fn decorate_lint<'b>(self, diag: &'b mut Diag<'a, G>);
}

pub trait Subdiagnostic
where
    Self: Sized,
{
    fn add_to_diag<G: EmissionGuarantee>(self, diag: &mut Diag<'_, G>);
}

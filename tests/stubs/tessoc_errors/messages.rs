//! Message identifiers as the constants of `fluent_messages!` hold them.

use std::borrow::Cow;

pub type FluentId = Cow<'static, str>;

/// A message of a Fluent resource: its identifier, and an attribute of it.
#[derive(Clone, Debug, PartialEq, Eq)]
pub enum DiagMessage {
    Str(Cow<'static, str>),
    FluentIdentifier(FluentId, Option<FluentId>),
}

/// A part of a message that a sub-diagnostic adds: an attribute of the
/// diagnostic's own message, or text.
#[derive(Clone, Debug, PartialEq, Eq)]
pub enum SubdiagMessage {
    Str(Cow<'static, str>),
    FluentIdentifier(FluentId),
    FluentAttr(FluentId),
}

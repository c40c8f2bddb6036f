//! Source spans as the diagnostic derives' fields hold them.

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Span {
    pub lo: u32,
    pub hi: u32,
}

/// One or more spans: what a diagnostic's primary location is.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct MultiSpan(pub Vec<Span>);

impl From<Span> for MultiSpan {
    fn from(s: Span) -> Self {
        MultiSpan(vec![s])
    }
}

impl From<Vec<Span>> for MultiSpan {
    fn from(v: Vec<Span>) -> Self {
        MultiSpan(v)
    }
}

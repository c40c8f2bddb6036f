//! The query system's hashing context.

use std::marker::PhantomData;

/// Counts the values hashed under it, so that fixtures can see it is the
/// context passed down.
#[derive(Default)]
pub struct StableHashingContext<'a> {
    pub uses: usize,
    marker: PhantomData<&'a ()>,
}

impl<'a> StableHashingContext<'a> {
    pub fn new() -> Self {
        StableHashingContext::default()
    }
}

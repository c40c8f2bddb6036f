//! The query system's hashing context.

use std::marker::PhantomData;

#[derive(Default)]
pub struct StableHashingContext<'a> {
    marker: PhantomData<&'a ()>,
}

impl<'a> StableHashingContext<'a> {
    pub fn new() -> Self {
        StableHashingContext::default()
    }
}

//! The type context and the folding, visiting and lifting traits, as far as
//! the derived implementations use them.

use std::cell::RefCell;
use std::ops::ControlFlow;

/// What a fixture's type context owns: the names it has interned, and a
/// log of what generated code asked of it.
#[derive(Default)]
pub struct GlobalCtxt {
    pub names: Vec<String>,
    pub log: RefCell<Vec<String>>,
}

#[derive(Clone, Copy)]
pub struct TyCtxt<'tcx> {
    pub gcx: &'tcx GlobalCtxt,
}

impl<'tcx> TyCtxt<'tcx> {
    pub fn new(gcx: &'tcx GlobalCtxt) -> Self {
        TyCtxt { gcx }
    }

    pub fn lift<T: Lift<TyCtxt<'tcx>>>(self, value: T) -> Option<T::Lifted> {
        value.lift_to_interner(self)
    }

    /// This context's copy of an interned name.
    pub fn interned(self, name: &str) -> Option<&'tcx str> {
        self.gcx.names.iter().find(|n| n.as_str() == name).map(|n| n.as_str())
    }

    pub fn note(self, what: String) {
        self.gcx.log.borrow_mut().push(what);
    }
}

pub trait TypeFoldable<I>: Sized {
    fn try_fold_with<F: FallibleTypeFolder<I>>(self, folder: &mut F) -> Result<Self, F::Error>;
    fn fold_with<F: TypeFolder<I>>(self, folder: &mut F) -> Self;
}

/// Folders act on the leaves: `u32` values.
pub trait FallibleTypeFolder<I>: Sized {
    type Error;
    fn try_fold_u32(&mut self, value: u32) -> Result<u32, Self::Error>;
}

pub trait TypeFolder<I>: Sized {
    fn fold_u32(&mut self, value: u32) -> u32;
}

pub trait TypeVisitable<I> {
    fn visit_with<V: TypeVisitor<I>>(&self, visitor: &mut V) -> V::Result;
}

pub trait TypeVisitor<I>: Sized {
    type Result: VisitorResult;
    fn visit_u32(&mut self, value: u32) -> Self::Result;
}

pub trait VisitorResult {
    type Residual;
    fn output() -> Self;
    fn from_residual(residual: Self::Residual) -> Self;
    fn branch(self) -> ControlFlow<Self::Residual>;
}

impl VisitorResult for () {
    type Residual = std::convert::Infallible;
    fn output() -> Self {}
    fn from_residual(residual: Self::Residual) -> Self {
        match residual {}
    }
    fn branch(self) -> ControlFlow<Self::Residual> {
        ControlFlow::Continue(())
    }
}

impl<T> VisitorResult for ControlFlow<T> {
    type Residual = T;
    fn output() -> Self {
        ControlFlow::Continue(())
    }
    fn from_residual(residual: T) -> Self {
        ControlFlow::Break(residual)
    }
    fn branch(self) -> ControlFlow<T> {
        self
    }
}

pub trait Lift<I>: Sized {
    type Lifted;
    fn lift_to_interner(self, interner: I) -> Option<Self::Lifted>;
}

impl<I> TypeFoldable<I> for u32 {
    fn try_fold_with<F: FallibleTypeFolder<I>>(self, folder: &mut F) -> Result<Self, F::Error> {
        folder.try_fold_u32(self)
    }
    fn fold_with<F: TypeFolder<I>>(self, folder: &mut F) -> Self {
        folder.fold_u32(self)
    }
}

impl<I> TypeVisitable<I> for u32 {
    fn visit_with<V: TypeVisitor<I>>(&self, visitor: &mut V) -> V::Result {
        visitor.visit_u32(*self)
    }
}

impl<I, T: TypeFoldable<I>> TypeFoldable<I> for Vec<T> {
    fn try_fold_with<F: FallibleTypeFolder<I>>(self, folder: &mut F) -> Result<Self, F::Error> {
        self.into_iter().map(|t| t.try_fold_with(folder)).collect()
    }
    fn fold_with<F: TypeFolder<I>>(self, folder: &mut F) -> Self {
        self.into_iter().map(|t| t.fold_with(folder)).collect()
    }
}

impl<I, T: TypeVisitable<I>> TypeVisitable<I> for Vec<T> {
    fn visit_with<V: TypeVisitor<I>>(&self, visitor: &mut V) -> V::Result {
        for t in self {
            if let ControlFlow::Break(r) = t.visit_with(visitor).branch() {
                return V::Result::from_residual(r);
            }
        }
        V::Result::output()
    }
}

impl<'tcx> Lift<TyCtxt<'tcx>> for u32 {
    type Lifted = u32;
    fn lift_to_interner(self, tcx: TyCtxt<'tcx>) -> Option<u32> {
        tcx.note(format!("lift {self}"));
        Some(self)
    }
}

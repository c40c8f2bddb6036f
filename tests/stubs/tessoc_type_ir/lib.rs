//! Host type-IR traversal traits, as far as the generated code names them,
//! with the trivial and container impls that the fixtures' fields need.
//! The fixtures bring their own interners.

use core::fmt::Debug;
use core::ops::ControlFlow;

pub trait Interner: Copy + Debug {
    type Ty: Clone + Debug + PartialEq;
    type Region: Clone + Debug + PartialEq;
}

pub trait TypeFolder<I: Interner>: Sized {
    fn fold_ty(&mut self, t: I::Ty) -> I::Ty {
        t
    }
    fn fold_region(&mut self, r: I::Region) -> I::Region {
        r
    }
}

pub trait FallibleTypeFolder<I: Interner>: Sized {
    type Error;
    fn try_fold_ty(&mut self, t: I::Ty) -> Result<I::Ty, Self::Error> {
        Ok(t)
    }
    fn try_fold_region(&mut self, r: I::Region) -> Result<I::Region, Self::Error> {
        Ok(r)
    }
}

pub trait TypeFoldable<I: Interner>: Sized {
    fn try_fold_with<F: FallibleTypeFolder<I>>(self, folder: &mut F) -> Result<Self, F::Error>;
    fn fold_with<F: TypeFolder<I>>(self, folder: &mut F) -> Self;
}

pub trait VisitorResult {
    type Residual;
    fn output() -> Self;
    fn from_residual(residual: Self::Residual) -> Self;
    fn branch(self) -> ControlFlow<Self::Residual>;
}

impl VisitorResult for () {
    type Residual = core::convert::Infallible;
    fn output() -> Self {}
    fn from_residual(r: Self::Residual) -> Self {
        match r {}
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
    fn from_residual(r: T) -> Self {
        ControlFlow::Break(r)
    }
    fn branch(self) -> ControlFlow<T> {
        self
    }
}

pub trait TypeVisitor<I: Interner>: Sized {
    type Result: VisitorResult;
    fn visit_ty(&mut self, _t: &I::Ty) -> Self::Result {
        Self::Result::output()
    }
    fn visit_region(&mut self, _r: &I::Region) -> Self::Result {
        Self::Result::output()
    }
}

pub trait TypeVisitable<I: Interner> {
    fn visit_with<V: TypeVisitor<I>>(&self, visitor: &mut V) -> V::Result;
}

pub mod lift {
    pub trait Lift<I>: Sized {
        type Lifted;
        fn lift_to_interner(self, interner: I) -> Option<Self::Lifted>;
    }
}

use lift::Lift;

macro_rules! trivial {
    ($($t:ty),*) => {$(
        impl<I: Interner> TypeFoldable<I> for $t {
            fn try_fold_with<F: FallibleTypeFolder<I>>(self, _: &mut F) -> Result<Self, F::Error> {
                Ok(self)
            }
            fn fold_with<F: TypeFolder<I>>(self, _: &mut F) -> Self {
                self
            }
        }
        impl<I: Interner> TypeVisitable<I> for $t {
            fn visit_with<V: TypeVisitor<I>>(&self, _: &mut V) -> V::Result {
                V::Result::output()
            }
        }
        impl<I> Lift<I> for $t {
            type Lifted = $t;
            fn lift_to_interner(self, _: I) -> Option<$t> {
                Some(self)
            }
        }
    )*};
}
trivial!(bool, u8, u32, usize, String, &'static str);

impl<I: Interner, T: TypeFoldable<I>> TypeFoldable<I> for Vec<T> {
    fn try_fold_with<F: FallibleTypeFolder<I>>(self, folder: &mut F) -> Result<Self, F::Error> {
        self.into_iter().map(|t| t.try_fold_with(folder)).collect()
    }
    fn fold_with<F: TypeFolder<I>>(self, folder: &mut F) -> Self {
        self.into_iter().map(|t| t.fold_with(folder)).collect()
    }
}

impl<I: Interner, T: TypeVisitable<I>> TypeVisitable<I> for Vec<T> {
    fn visit_with<V: TypeVisitor<I>>(&self, visitor: &mut V) -> V::Result {
        for t in self {
            if let ControlFlow::Break(r) = t.visit_with(visitor).branch() {
                return V::Result::from_residual(r);
            }
        }
        V::Result::output()
    }
}

impl<I, T: Lift<I>> Lift<I> for Vec<T>
where
    I: Copy,
{
    type Lifted = Vec<T::Lifted>;
    fn lift_to_interner(self, interner: I) -> Option<Self::Lifted> {
        self.into_iter().map(|t| t.lift_to_interner(interner)).collect()
    }
}

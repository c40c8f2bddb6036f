//! The visitor result of the syntax-tree walks and `try_visit!`, which the
//! derived walks use.

pub mod visit {
    use std::ops::ControlFlow;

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
}

/// Returns from the enclosing walk as soon as a visit asks to stop.
#[macro_export]
macro_rules! try_visit {
    ($e:expr) => {
        match $crate::visit::VisitorResult::branch($e) {
            ::core::ops::ControlFlow::Continue(()) => (),
            ::core::ops::ControlFlow::Break(r) => {
                return $crate::visit::VisitorResult::from_residual(r);
            }
        }
    };
}

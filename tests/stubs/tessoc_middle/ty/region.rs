//! The host's regions, and the lifting of spans, for items that hold them
//! and derive the traversals: folders and visitors pass regions through,
//! and a region lifts when the target context has interned its name.

use tessoc_span::Span;

use super::{FallibleTypeFolder, Lift, TyCtxt, TypeFoldable, TypeFolder, TypeVisitable, TypeVisitor, VisitorResult};

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Region<'tcx>(pub &'tcx str);

impl<'tcx> TypeFoldable<TyCtxt<'tcx>> for Region<'tcx> {
    fn try_fold_with<F: FallibleTypeFolder<TyCtxt<'tcx>>>(self, _: &mut F) -> Result<Self, F::Error> {
        Ok(self)
    }
    fn fold_with<F: TypeFolder<TyCtxt<'tcx>>>(self, _: &mut F) -> Self {
        self
    }
}

impl<'tcx> TypeVisitable<TyCtxt<'tcx>> for Region<'tcx> {
    fn visit_with<V: TypeVisitor<TyCtxt<'tcx>>>(&self, _: &mut V) -> V::Result {
        V::Result::output()
    }
}

impl<'a, 'tcx> Lift<TyCtxt<'tcx>> for Region<'a> {
    type Lifted = Region<'tcx>;
    fn lift_to_interner(self, tcx: TyCtxt<'tcx>) -> Option<Region<'tcx>> {
        tcx.interned(self.0).map(Region)
    }
}

impl<'tcx> Lift<TyCtxt<'tcx>> for Span {
    type Lifted = Span;
    fn lift_to_interner(self, _: TyCtxt<'tcx>) -> Option<Span> {
        Some(self)
    }
}

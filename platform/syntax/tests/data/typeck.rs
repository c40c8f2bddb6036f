//! Type inference for a small expression language.

use crate::ast::{self, BinOpKind, Expr, ExprKind, Lit, Stmt, StmtKind, UnOp};
use crate::diagnostics::{Diag, DiagCtxt, Level};
use crate::interner::{Idx, IndexVec, Symbol};
use std::collections::{BTreeMap, HashMap, HashSet, VecDeque};
use std::fmt;
use std::rc::Rc;

macro_rules! bug {
    () => { panic!("internal error: entered unreachable code") };
    ($msg:expr) => { panic!(concat!("internal error: ", $msg)) };
    ($fmt:expr, $($arg:tt)+) => { panic!(concat!("internal error: ", $fmt), $($arg)+) };
}

macro_rules! newtype_idx {
    ($(#[$attr:meta])* $vis:vis struct $name:ident;) => {
        $(#[$attr])*
        #[derive(Copy, Clone, PartialEq, Eq, Hash, PartialOrd, Ord, Debug)]
        $vis struct $name(u32);
        impl Idx for $name {
            fn new(idx: usize) -> Self { $name(idx as u32) }
            fn index(self) -> usize { self.0 as usize }
        }
    };
}

newtype_idx! {
    /// A type variable.
    pub struct TyVid;
}

newtype_idx! { pub struct LocalId; }

#[derive(Clone, PartialEq, Eq, Hash, Debug)]
pub enum Ty {
    Bool,
    Int(IntTy),
    Float { bits: u8 },
    Str,
    Unit,
    Never,
    Tuple(Vec<Ty>),
    Array(Box<Ty>, u64),
    Ref { mutable: bool, pointee: Rc<Ty> },
    Fn(Rc<FnSig>),
    Adt(AdtId, Vec<Ty>),
    Infer(TyVid),
    Error,
}

#[derive(Clone, Copy, PartialEq, Eq, Hash, Debug)]
pub enum IntTy {
    I8 = 8,
    I16 = 16,
    I32 = 32,
    I64 = 64,
    Isize = -1,
}

#[derive(Clone, Copy, PartialEq, Eq, Hash, Debug)]
pub struct AdtId(pub u32);

#[derive(Clone, PartialEq, Eq, Hash, Debug)]
pub struct FnSig {
    pub inputs: Vec<Ty>,
    pub output: Ty,
    pub variadic: bool,
}

impl fmt::Display for Ty {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Ty::Bool => f.write_str("bool"),
            Ty::Int(it) => write!(f, "{}", match it {
                IntTy::I8 => "i8",
                IntTy::I16 => "i16",
                IntTy::I32 => "i32",
                IntTy::I64 => "i64",
                IntTy::Isize => "isize",
            }),
            Ty::Float { bits } => write!(f, "f{bits}"),
            Ty::Str => f.write_str("str"),
            Ty::Unit => f.write_str("()"),
            Ty::Never => f.write_str("!"),
            Ty::Tuple(elems) => {
                f.write_str("(")?;
                for (i, e) in elems.iter().enumerate() {
                    if i > 0 {
                        f.write_str(", ")?;
                    }
                    write!(f, "{e}")?;
                }
                if elems.len() == 1 { f.write_str(",)") } else { f.write_str(")") }
            }
            Ty::Array(elem, n) => write!(f, "[{}; {}]", elem, n),
            Ty::Ref { mutable: true, pointee } => write!(f, "&mut {pointee}"),
            Ty::Ref { mutable: false, pointee } => write!(f, "&{pointee}"),
            Ty::Fn(sig) => {
                write!(f, "fn(")?;
                let mut first = true;
                for input in &sig.inputs {
                    if !first {
                        write!(f, ", ")?;
                    }
                    first = false;
                    write!(f, "{input}")?;
                }
                if sig.variadic {
                    write!(f, "{}...", if first { "" } else { ", " })?;
                }
                write!(f, ") -> {}", sig.output)
            }
            Ty::Adt(id, args) if args.is_empty() => write!(f, "adt#{}", id.0),
            Ty::Adt(id, args) => write!(f, "adt#{}<{:?}>", id.0, args),
            Ty::Infer(v) => write!(f, "?{}", v.index()),
            Ty::Error => f.write_str("{type error}"),
        }
    }
}

#[derive(Debug)]
pub enum TypeError {
    Mismatch { expected: Ty, found: Ty },
    ArgCount(usize, usize),
    Occurs(TyVid, Ty),
    Unknown(Symbol),
}

pub type InferResult<T> = Result<T, TypeError>;

#[derive(Default)]
struct UnificationTable {
    parents: IndexVec<TyVid, TyVid>,
    values: IndexVec<TyVid, Option<Ty>>,
    ranks: IndexVec<TyVid, u32>,
}

impl UnificationTable {
    fn new_var(&mut self) -> TyVid {
        let vid = self.parents.push(TyVid::new(self.parents.len()));
        self.values.push(None);
        self.ranks.push(0);
        vid
    }

    fn find(&mut self, vid: TyVid) -> TyVid {
        let parent = self.parents[vid];
        if parent == vid {
            return vid;
        }
        let root = self.find(parent);
        if root != parent {
            self.parents[vid] = root;
        }
        root
    }

    fn union(&mut self, a: TyVid, b: TyVid) {
        let (a, b) = (self.find(a), self.find(b));
        if a == b {
            return;
        }
        let (ra, rb) = (self.ranks[a], self.ranks[b]);
        let (child, root) = if ra < rb { (a, b) } else { (b, a) };
        self.parents[child] = root;
        if ra == rb {
            self.ranks[root] += 1;
        }
        let value = self.values[child].take().or_else(|| self.values[root].take());
        self.values[root] = value;
    }

    fn probe(&mut self, vid: TyVid) -> Option<Ty> {
        let root = self.find(vid);
        self.values[root].clone()
    }
}

pub struct InferCtxt<'a, 'dcx> {
    dcx: &'dcx DiagCtxt,
    table: UnificationTable,
    locals: HashMap<LocalId, Ty>,
    scopes: Vec<HashMap<Symbol, LocalId>>,
    next_local: u32,
    adts: &'a BTreeMap<AdtId, Vec<(Symbol, Ty)>>,
    deferred: VecDeque<(Ty, Ty, ast::Span)>,
    return_ty: Option<Ty>,
}

impl<'a, 'dcx> InferCtxt<'a, 'dcx> {
    pub fn new(dcx: &'dcx DiagCtxt, adts: &'a BTreeMap<AdtId, Vec<(Symbol, Ty)>>) -> Self {
        InferCtxt {
            dcx,
            table: UnificationTable::default(),
            locals: HashMap::new(),
            scopes: vec![HashMap::new()],
            next_local: 0,
            adts,
            deferred: VecDeque::new(),
            return_ty: None,
        }
    }

    pub fn next_ty_var(&mut self) -> Ty {
        Ty::Infer(self.table.new_var())
    }

    pub fn resolve(&mut self, ty: &Ty) -> Ty {
        match ty {
            Ty::Infer(v) => match self.table.probe(*v) {
                Some(t) => self.resolve(&t),
                None => Ty::Infer(self.table.find(*v)),
            },
            Ty::Tuple(elems) => Ty::Tuple(elems.iter().map(|e| self.resolve(e)).collect()),
            Ty::Array(elem, n) => Ty::Array(Box::new(self.resolve(elem)), *n),
            Ty::Ref { mutable, pointee } => Ty::Ref { mutable: *mutable, pointee: Rc::new(self.resolve(pointee)) },
            Ty::Fn(sig) => {
                let inputs = sig.inputs.iter().map(|t| self.resolve(t)).collect::<Vec<_>>();
                let output = self.resolve(&sig.output);
                Ty::Fn(Rc::new(FnSig { inputs, output, variadic: sig.variadic }))
            }
            Ty::Adt(id, args) => Ty::Adt(*id, args.iter().map(|a| self.resolve(a)).collect()),
            other => other.clone(),
        }
    }

    fn occurs(&mut self, vid: TyVid, ty: &Ty) -> bool {
        match self.resolve(ty) {
            Ty::Infer(v) => self.table.find(v) == self.table.find(vid),
            Ty::Tuple(ref elems) => elems.iter().any(|e| self.occurs(vid, e)),
            Ty::Array(ref elem, _) => self.occurs(vid, elem),
            Ty::Ref { ref pointee, .. } => self.occurs(vid, pointee),
            Ty::Fn(ref sig) => sig.inputs.iter().chain(std::iter::once(&sig.output)).any(|t| self.occurs(vid, t)),
            Ty::Adt(_, ref args) => args.iter().any(|a| self.occurs(vid, a)),
            _ => false,
        }
    }

    pub fn unify(&mut self, a: &Ty, b: &Ty) -> InferResult<()> {
        let (a, b) = (self.resolve(a), self.resolve(b));
        match (&a, &b) {
            _ if a == b => Ok(()),
            (Ty::Error, _) | (_, Ty::Error) => Ok(()),
            (Ty::Never, _) | (_, Ty::Never) => Ok(()),
            (&Ty::Infer(x), &Ty::Infer(y)) => {
                self.table.union(x, y);
                Ok(())
            }
            (&Ty::Infer(v), t) | (t, &Ty::Infer(v)) => {
                if self.occurs(v, t) {
                    return Err(TypeError::Occurs(v, t.clone()));
                }
                let root = self.table.find(v);
                self.table.values[root] = Some(t.clone());
                Ok(())
            }
            (Ty::Tuple(xs), Ty::Tuple(ys)) if xs.len() == ys.len() => {
                xs.iter().zip(ys).try_for_each(|(x, y)| self.unify(x, y))
            }
            (Ty::Array(x, n), Ty::Array(y, m)) if n == m => self.unify(x, y),
            (Ty::Ref { mutable: m1, pointee: p1 }, Ty::Ref { mutable: m2, pointee: p2 }) if m1 == m2 => {
                self.unify(p1, p2)
            }
            (Ty::Fn(s1), Ty::Fn(s2)) => {
                if s1.inputs.len() != s2.inputs.len() {
                    return Err(TypeError::ArgCount(s1.inputs.len(), s2.inputs.len()));
                }
                for (x, y) in s1.inputs.iter().zip(s2.inputs.iter()) {
                    self.unify(x, y)?;
                }
                self.unify(&s1.output, &s2.output)
            }
            (Ty::Adt(i1, a1), Ty::Adt(i2, a2)) if i1 == i2 && a1.len() == a2.len() => {
                for (x, y) in a1.iter().zip(a2) {
                    self.unify(x, y)?;
                }
                Ok(())
            }
            _ => Err(TypeError::Mismatch { expected: a.clone(), found: b.clone() }),
        }
    }

    fn demand_eq(&mut self, span: ast::Span, expected: &Ty, found: &Ty) {
        if let Err(err) = self.unify(expected, found) {
            let mut diag = Diag::new(Level::Error, format!("mismatched types: {:?}", err));
            diag.span_label(span, "here");
            if let TypeError::Mismatch { ref expected, ref found } = err {
                diag.note(format!("expected `{}`, found `{}`", expected, found));
            }
            self.dcx.emit(diag);
        }
    }

    fn bind_local(&mut self, name: Symbol, ty: Ty) -> LocalId {
        let id = LocalId(self.next_local);
        self.next_local += 1;
        self.locals.insert(id, ty);
        self.scopes.last_mut().expect("at least one scope").insert(name, id);
        id
    }

    fn lookup(&self, name: Symbol) -> Option<&Ty> {
        self.scopes.iter().rev().find_map(|scope| scope.get(&name)).and_then(|id| self.locals.get(id))
    }

    fn with_scope<R>(&mut self, f: impl FnOnce(&mut Self) -> R) -> R {
        self.scopes.push(HashMap::new());
        let result = f(self);
        self.scopes.pop();
        result
    }

    pub fn check_expr(&mut self, expr: &Expr) -> Ty {
        let ty = match &expr.kind {
            ExprKind::Lit(Lit::Bool(_)) => Ty::Bool,
            ExprKind::Lit(Lit::Int(_, Some(it))) => Ty::Int(*it),
            ExprKind::Lit(Lit::Int(..)) => self.next_ty_var(),
            ExprKind::Lit(Lit::Float(_, bits)) => Ty::Float { bits: bits.unwrap_or(64) },
            ExprKind::Lit(Lit::Str(_)) => Ty::Ref { mutable: false, pointee: Rc::new(Ty::Str) },
            ExprKind::Path(name) => match self.lookup(*name) {
                Some(ty) => ty.clone(),
                None => {
                    self.dcx.emit(Diag::new(Level::Error, format!("cannot find value `{}`", name)));
                    Ty::Error
                }
            },
            ExprKind::Unary(UnOp::Not, inner) => {
                let t = self.check_expr(inner);
                self.demand_eq(inner.span, &Ty::Bool, &t);
                Ty::Bool
            }
            ExprKind::Unary(UnOp::Neg, inner) => self.check_expr(inner),
            ExprKind::Unary(UnOp::Deref, inner) => match self.check_expr(inner) {
                Ty::Ref { pointee, .. } => (*pointee).clone(),
                Ty::Error => Ty::Error,
                other => {
                    self.dcx.emit(Diag::new(Level::Error, format!("type `{}` cannot be dereferenced", other)));
                    Ty::Error
                }
            },
            ExprKind::Binary(op, lhs, rhs) => {
                let (l, r) = (self.check_expr(lhs), self.check_expr(rhs));
                match op {
                    BinOpKind::And | BinOpKind::Or => {
                        self.demand_eq(lhs.span, &Ty::Bool, &l);
                        self.demand_eq(rhs.span, &Ty::Bool, &r);
                        Ty::Bool
                    }
                    BinOpKind::Eq | BinOpKind::Ne | BinOpKind::Lt | BinOpKind::Le | BinOpKind::Gt | BinOpKind::Ge => {
                        self.demand_eq(expr.span, &l, &r);
                        Ty::Bool
                    }
                    BinOpKind::Shl | BinOpKind::Shr => l,
                    _ => {
                        self.demand_eq(expr.span, &l, &r);
                        l
                    }
                }
            }
            ExprKind::Tuple(elems) => Ty::Tuple(elems.iter().map(|e| self.check_expr(e)).collect()),
            ExprKind::Array(elems) => {
                let elem_ty = self.next_ty_var();
                for e in elems.iter() {
                    let t = self.check_expr(e);
                    self.demand_eq(e.span, &elem_ty, &t);
                }
                Ty::Array(Box::new(elem_ty), elems.len() as u64)
            }
            ExprKind::Call(callee, args) => {
                let callee_ty = self.check_expr(callee);
                let arg_tys: Vec<Ty> = args.iter().map(|a| self.check_expr(a)).collect();
                let ret = self.next_ty_var();
                let expected = Ty::Fn(Rc::new(FnSig { inputs: arg_tys, output: ret.clone(), variadic: false }));
                self.demand_eq(callee.span, &callee_ty, &expected);
                ret
            }
            ExprKind::If(cond, then, els) => {
                let c = self.check_expr(cond);
                self.demand_eq(cond.span, &Ty::Bool, &c);
                let t = self.check_block(then);
                match els {
                    Some(e) => {
                        let e_ty = self.check_expr(e);
                        self.demand_eq(e.span, &t, &e_ty);
                        t
                    }
                    None => {
                        self.demand_eq(expr.span, &Ty::Unit, &t);
                        Ty::Unit
                    }
                }
            }
            ExprKind::Block(block) => self.check_block(block),
            ExprKind::Ret(value) => {
                let ty = value.as_ref().map_or(Ty::Unit, |v| self.check_expr(v));
                if let Some(expected) = self.return_ty.clone() {
                    self.demand_eq(expr.span, &expected, &ty);
                }
                Ty::Never
            }
            ExprKind::Field(base, name) => {
                let base_ty = self.check_expr(base);
                let base_ty = self.resolve(&base_ty);
                match base_ty {
                    Ty::Adt(id, _) => self.adts[&id]
                        .iter()
                        .find(|(n, _)| n == name)
                        .map(|(_, t)| t.clone())
                        .unwrap_or_else(|| {
                            self.dcx.emit(Diag::new(Level::Error, format!("no field `{}`", name)));
                            Ty::Error
                        }),
                    Ty::Tuple(ref elems) => match name.as_str().parse::<usize>() {
                        Ok(i) if i < elems.len() => elems[i].clone(),
                        _ => Ty::Error,
                    },
                    _ => Ty::Error,
                }
            }
            ExprKind::Closure(params, body) => self.with_scope(|this| {
                let inputs: Vec<_> = params
                    .iter()
                    .map(|&name| {
                        let v = this.next_ty_var();
                        this.bind_local(name, v.clone());
                        v
                    })
                    .collect();
                let output = this.check_expr(body);
                Ty::Fn(Rc::new(FnSig { inputs, output, variadic: false }))
            }),
            ExprKind::Err => Ty::Error,
        };
        self.deferred.push_back((ty.clone(), ty.clone(), expr.span));
        ty
    }

    pub fn check_block(&mut self, block: &ast::Block) -> Ty {
        self.with_scope(|this| {
            let mut last = Ty::Unit;
            for (i, stmt) in block.stmts.iter().enumerate() {
                let is_last = i + 1 == block.stmts.len();
                last = match &stmt.kind {
                    StmtKind::Let { name, ty, init } => {
                        let declared = ty.clone().unwrap_or_else(|| this.next_ty_var());
                        if let Some(init) = init {
                            let found = this.check_expr(init);
                            this.demand_eq(init.span, &declared, &found);
                        }
                        this.bind_local(*name, declared);
                        Ty::Unit
                    }
                    StmtKind::Expr(e) if is_last => this.check_expr(e),
                    StmtKind::Expr(e) | StmtKind::Semi(e) => {
                        let t = this.check_expr(e);
                        if matches!(this.resolve(&t), Ty::Never) { Ty::Never } else { Ty::Unit }
                    }
                    StmtKind::Empty => continue,
                };
            }
            last
        })
    }

    pub fn finish(mut self) -> Vec<Ty> {
        let mut seen = HashSet::new();
        let mut out = Vec::with_capacity(self.deferred.len());
        while let Some((ty, _, _span)) = self.deferred.pop_front() {
            let resolved = self.resolve(&ty);
            if seen.insert(resolved.clone()) {
                out.push(resolved);
            }
        }
        out.sort_by_key(|t| t.to_string());
        out
    }
}

pub fn default_int_fallback(icx: &mut InferCtxt<'_, '_>, tys: &mut [Ty]) {
    for ty in tys.iter_mut() {
        if let Ty::Infer(_) = *ty {
            let resolved = icx.resolve(ty);
            *ty = match resolved {
                Ty::Infer(_) => Ty::Int(IntTy::I32),
                other => other,
            };
        }
    }
}

const _: () = assert!(std::mem::size_of::<TyVid>() == 4);

#[cfg(test)]
mod tests {
    use super::*;

    fn ctxt<'a>(dcx: &'a DiagCtxt, adts: &'a BTreeMap<AdtId, Vec<(Symbol, Ty)>>) -> InferCtxt<'a, 'a> {
        InferCtxt::new(dcx, adts)
    }

    #[test]
    fn unify_vars() {
        let dcx = DiagCtxt::default();
        let adts = BTreeMap::new();
        let mut icx = ctxt(&dcx, &adts);
        let (a, b) = (icx.next_ty_var(), icx.next_ty_var());
        icx.unify(&a, &b).unwrap();
        icx.unify(&b, &Ty::Bool).unwrap();
        assert_eq!(icx.resolve(&a), Ty::Bool);
        let t = Ty::Tuple(vec![a.clone(), Ty::Unit]);
        assert!(matches!(icx.unify(&t, &Ty::Str), Err(TypeError::Mismatch { .. })));
    }

    #[test]
    fn occurs_check() {
        let dcx = DiagCtxt::default();
        let adts = BTreeMap::new();
        let mut icx = ctxt(&dcx, &adts);
        let a = icx.next_ty_var();
        let arr = Ty::Array(Box::new(a.clone()), 3);
        let Err(TypeError::Occurs(..)) = icx.unify(&a, &arr) else { panic!("expected occurs failure") };
    }
}

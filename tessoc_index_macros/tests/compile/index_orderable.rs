// plugins: tessoc_index_macros
// stubs: tessoc_index
// rustc-env: RUSTC_BOOTSTRAP=1
// An orderable index: compared, sorted and iterated over ranges through the
// generated `Step` impl. `Step` is unstable, so this fixture enables
// `step_trait` and is compiled with RUSTC_BOOTSTRAP=1.
#![feature(step_trait)]

#[macro_use]
extern crate tessoc_host_attrs;

use tessoc_index_macros::newtype_index;

newtype_index! {
    #[orderable]
    #[max = 20]
    pub struct Var { const START = 2; }
}

fn main() {
    let five = Var::from_u32(5);
    let seen: Vec<u32> = (START..five).map(Var::as_u32).collect();
    assert_eq!(seen, vec![2, 3, 4]);
    let seen: Vec<u32> = (START..=five).rev().map(|v| v.as_u32()).collect();
    assert_eq!(seen, vec![5, 4, 3, 2]);
    assert_eq!((START..five).count(), 3);
    assert_eq!((five..START).count(), 0);
    assert_eq!((Var::ZERO..).nth(7), Some(Var::from_u32(7)));
    assert_eq!((START..five).step_by(2).last(), Some(Var::from_u32(4)));

    // Step itself: distances and checked moves.
    use std::iter::Step;
    assert_eq!(Var::steps_between(&START, &five), (3, Some(3)));
    assert_eq!(Var::steps_between(&five, &START), (0, None));
    assert_eq!(Var::forward_checked(START, 3), Some(five));
    assert_eq!(Var::backward_checked(START, 2), Some(Var::ZERO));
    assert_eq!(Var::backward_checked(START, 3), None);
    assert_eq!(Var::forward_checked(START, usize::MAX), None);
    // Past the maximum but without overflow: from_usize refuses it.
    let hook = std::panic::take_hook();
    std::panic::set_hook(Box::new(|_| {}));
    assert!(std::panic::catch_unwind(|| Var::forward_checked(START, 19)).is_err());
    std::panic::set_hook(hook);

    // The derived orderings.
    let mut vars = vec![Var::from_u32(9), START, Var::MAX, five];
    vars.sort();
    assert_eq!(vars, vec![START, five, Var::from_u32(9), Var::MAX]);
    assert!(START < five && five.max(START) == five);
    assert_eq!(START.partial_cmp(&five), Some(std::cmp::Ordering::Less));
}

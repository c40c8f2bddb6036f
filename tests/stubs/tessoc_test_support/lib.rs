//! Host items that the test plug-in's derives implement.

pub trait NameOf {
    fn name_of() -> &'static str;
}

pub trait FieldCount {
    const COUNT: usize;
}

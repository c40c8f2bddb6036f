// plugins: tessoc_index_macros tessoc_test_macros
// stubs: tessoc_index tessoc_test_support
// Derives kept on the structure are expanded by the host on the generated
// structure, next to the index type's own derive: they see its one private
// field, and their helper attribute stays with them.
#[macro_use]
extern crate tessoc_host_attrs;

use tessoc_index_macros::newtype_index;
use tessoc_test_macros::{CountFields, NameOf};
use tessoc_test_support::{FieldCount, NameOf};

newtype_index! {
    #[derive(NameOf, CountFields)]
    #[name_of("ItemId")]
    pub struct Item { const CRATE_ROOT = 0; }
}

fn main() {
    assert_eq!(Item::name_of(), "ItemId");
    assert_eq!(<Item as FieldCount>::COUNT, 1);
    assert_eq!(CRATE_ROOT + 1, Item::from_u32(1));
}

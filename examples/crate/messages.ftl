# Messages of the example crate: one per diagnostic, the attributes for
# the parts that its sub-diagnostics add.

example_unknown_suffix = invalid suffix `{$suffix}` for a {$kind} literal
    .label = unknown suffix

example_suffix_hint = a {$kind} literal takes the suffix `{$suggested}`

example_char_too_long = a character literal holds one character, not {$count}

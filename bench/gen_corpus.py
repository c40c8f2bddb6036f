#!/usr/bin/env python3
"""Writes a Rust file of N items for the expansion benchmark.

Items: structures and enumerations of mixed shapes (named, tuple and unit
fields; plain, generic and reference types; enumerations of 1 to 300
variants) carrying several of our derives, interner-generic items with the
type-IR derives, `newtype_index!` invocations and `extension` blocks. The
output depends only on the arguments, so two runs compare the same input.

    gen_corpus.py --items 10000 -o corpus.rs [--seed 1] [--exclude Lift,Walkable]

With --only Encodable,HashStable every item is a structure or an
enumeration deriving exactly those.
"""

import argparse
import random
import sys

# Derive groups; an item takes a few of them.
SERIALIZATION = [
    ["Encodable", "Decodable"],
    ["TyEncodable", "TyDecodable"],
    ["MetadataEncodable", "LazyDecodable"],
    ["MetadataEncodable", "BlobDecodable"],
    ["Encodable_NoContext", "Decodable_NoContext"],
]
STABLE_HASH = [["HashStable"], ["HashStable_Generic"], ["HashStable_NoContext"]]
TRAVERSAL = [["TypeFoldable", "TypeVisitable"], ["TypeFoldable", "TypeVisitable", "Lift"], ["TypeVisitable"]]
SINGLES = [["Walkable"], ["PrintAttribute"]]
TYPE_IR = ["TypeFoldable_Generic", "TypeVisitable_Generic", "Lift_Generic", "GenericTypeVisitable"]
# Derives of other crates stay on the item untouched.
FOREIGN = ["Clone", "Debug", "PartialEq", "Eq", "Hash"]

PLAIN_TYPES = ["u32", "u8", "bool", "usize", "i64", "String", "Span", "Symbol", "DefId", "Option<Span>"]
GENERIC_TYPES = ["T", "Vec<T>", "Option<T>", "Box<T>", "(T, u32)", "[T; 4]", "FxHashMap<u32, T>", "Vec<(T, Span)>"]
REFERENCE_TYPES = ["&'tcx T", "&'tcx [T]", "&'tcx str", "&'tcx List<T>", "&'tcx Vec<u32>"]
INTERNER_TYPES = ["I::Ty", "I::Region", "I::GenericArgs", "Vec<I::Ty>", "Option<I::Region>", "u32", "bool",
                  "(I::Ty, I::Region)"]
FIELD_NAMES = ["id", "span", "kind", "name", "ty", "args", "value", "parent", "def_id", "flags", "items", "body",
               "count", "origin", "scope", "target", "source", "index", "attrs", "vis"]
METHOD_BODIES = ["self.index()", "0", "self.len() as u32 + 1", "u32::MAX - 1"]


class Generator:
    def __init__(self, seed, exclude, only=None):
        self.rng = random.Random(seed)
        self.exclude = set(exclude)
        self.only = only
        self.used = set()

    def pick_derives(self, generic):
        if self.only:
            self.used.update(self.only)
            return list(self.only), []
        groups = [self.rng.choice(SERIALIZATION), self.rng.choice(STABLE_HASH)]
        if self.rng.random() < 0.6:
            # Lift rebuilds the item's generic arguments, so it needs some.
            groups.append(self.rng.choice(TRAVERSAL if generic else TRAVERSAL[::2]))
        for single in SINGLES:
            if self.rng.random() < 0.35:
                groups.append(single)
        ours = [d for g in groups for d in g if d not in self.exclude]
        self.used.update(ours)
        foreign = self.rng.sample(FOREIGN, self.rng.randint(0, 3))
        return ours, foreign

    def field_type(self, generic):
        r = self.rng.random()
        if generic and r < 0.3:
            return self.rng.choice(GENERIC_TYPES)
        if generic and r < 0.45:
            return self.rng.choice(REFERENCE_TYPES)
        return self.rng.choice(PLAIN_TYPES)

    def helper_attr(self, ours):
        # Helper attributes of the derives the item has, now and then.
        if self.rng.random() > 0.12:
            return ""
        choices = []
        if "HashStable" in ours or "HashStable_Generic" in ours:
            choices.append("#[stable_hasher(ignore)] ")
        if "TypeFoldable" in ours:
            choices.append("#[type_foldable(identity)] ")
        if "TypeVisitable" in ours:
            choices.append("#[type_visitable(ignore)] ")
        if "Walkable" in ours:
            choices.append("#[visitable(ignore)] ")
        return self.rng.choice(choices) if choices else ""

    def named_fields(self, n, generic, ours, indent):
        names = self.rng.sample(FIELD_NAMES, min(n, len(FIELD_NAMES)))
        names += ["f%d" % k for k in range(len(names), n)]
        lines = []
        for name in names:
            vis = "pub " if self.rng.random() < 0.4 else ""
            lines.append("%s%s%s%s: %s," % (indent, self.helper_attr(ours), vis, name, self.field_type(generic)))
        return "\n".join(lines)

    def tuple_fields(self, n, generic, ours):
        return ", ".join(self.helper_attr(ours) + self.field_type(generic) for _ in range(n))

    def generics(self):
        r = self.rng.random()
        if r < 0.45:
            return "", False
        if r < 0.7:
            return "<'tcx, T>", True
        if r < 0.85:
            return "<T: Clone>", True
        return "<'tcx, T> where T: Copy", True

    def attrs(self, ours, foreign, idx):
        out = "/// Item %d of the corpus.\n" % idx
        if ours or foreign:
            out += "#[derive(%s)]\n" % ", ".join(foreign + ours)
        return out

    def structure(self, idx):
        generics, generic = self.generics()
        where = ""
        if " where " in generics:
            generics, where = generics.split(" where ")
            where = " where " + where
        name = "Item%d" % idx
        kind = self.rng.random()
        if kind >= 0.9:
            generics, generic, where = "", False, ""
        ours, foreign = self.pick_derives(generic)
        head = self.attrs(ours, foreign, idx)
        if kind < 0.6:
            n = self.rng.randint(1, 8)
            return "%spub struct %s%s%s {\n%s\n}\n" % (head, name, generics, where,
                                                      self.named_fields(n, generic, ours, "    "))
        if kind < 0.9:
            n = self.rng.randint(1, 4)
            return "%spub struct %s%s(%s)%s;\n" % (head, name, generics, self.tuple_fields(n, generic, ours), where)
        # Unit structures take no generics.
        return "%spub struct %s;\n" % (head, name)

    def variant_count(self):
        r = self.rng.random()
        if r < 0.7:
            return self.rng.randint(1, 6)
        if r < 0.95:
            return self.rng.randint(7, 40)
        return self.rng.randint(41, 300)

    def enumeration(self, idx):
        generics, generic = self.generics()
        where = ""
        if " where " in generics:
            generics, where = generics.split(" where ")
            where = " where " + where
        ours, foreign = self.pick_derives(generic)
        lines = []
        for v in range(self.variant_count()):
            r = self.rng.random()
            if r < 0.35:
                lines.append("    V%d," % v)
            elif r < 0.7:
                lines.append("    V%d(%s)," % (v, self.tuple_fields(self.rng.randint(1, 3), generic, ours)))
            else:
                fields = self.named_fields(self.rng.randint(1, 4), generic, ours, "        ")
                lines.append("    V%d {\n%s\n    }," % (v, fields))
        return "%spub enum Item%d%s%s {\n%s\n}\n" % (self.attrs(ours, foreign, idx), idx, generics, where,
                                                   "\n".join(lines))

    def type_ir(self, idx):
        ours = [d for d in self.rng.sample(TYPE_IR, self.rng.randint(2, 4)) if d not in self.exclude]
        self.used.update(ours)
        head = "/// Interner-generic item %d.\n" % idx
        if ours:
            head += "#[derive(%s)]\n" % ", ".join(ours)

        def attr():
            ignore = "TypeVisitable_Generic" in ours and self.rng.random() < 0.1
            return "#[type_visitable(ignore)] " if ignore else ""

        def ty():
            return attr() + self.rng.choice(INTERNER_TYPES)

        if self.rng.random() < 0.5:
            fields = "\n".join("    %sf%d: %s," % (attr(), k, self.rng.choice(INTERNER_TYPES))
                               for k in range(self.rng.randint(1, 6)))
            return "%spub struct Ir%d<I: Interner> {\n%s\n}\n" % (head, idx, fields)
        variants = []
        for v in range(self.variant_count()):
            if self.rng.random() < 0.3:
                variants.append("    V%d," % v)
            else:
                variants.append("    V%d(%s)," % (v, ", ".join(ty() for _ in range(self.rng.randint(1, 3)))))
        return "%spub enum Ir%d<I: Interner> {\n%s\n}\n" % (head, idx, "\n".join(variants))

    def index(self, idx):
        if "newtype_index" in self.exclude:
            return self.structure(idx)
        self.used.add("newtype_index")
        attrs = []
        if self.rng.random() < 0.5:
            attrs.append("    #[orderable]")
        if self.rng.random() < 0.3:
            attrs.append("    #[encodable]")
        if self.rng.random() < 0.3:
            attrs.append("    #[max = 0xFFFF_FF00]")
        if self.rng.random() < 0.3:
            attrs.append('    #[debug_format = "idx{}"]')
        consts = "".join("\n        const C%d = %d;" % (k, k) for k in range(self.rng.randint(0, 3)))
        body = "\n".join(attrs + ["    /// Index %d." % idx, "    pub struct Idx%d {%s\n    }" % (idx, consts)])
        return "newtype_index! {\n%s\n}\n" % body

    def extension(self, idx):
        if "extension" in self.exclude:
            return self.structure(idx)
        self.used.add("extension")
        methods = []
        for m in range(self.rng.randint(1, 5)):
            body = self.rng.choice(METHOD_BODIES)
            if self.rng.random() < 0.5:
                methods.append("    fn m%d(&self) -> u32 {\n        %s\n    }" % (m, body))
            else:
                methods.append("    fn m%d(&self, a: u32, (b, c): (u8, u8)) -> u32 {\n        a + %s\n    }"
                               % (m, body))
        return "#[extension(pub trait Ext%d)]\nimpl Item%d {\n%s\n}\n" % (idx, idx, "\n".join(methods))

    def item(self, idx):
        r = self.rng.random()
        if self.only:
            return self.structure(idx) if r < 0.6 else self.enumeration(idx)
        if r < 0.45:
            return self.structure(idx)
        if r < 0.75:
            return self.enumeration(idx)
        if r < 0.87:
            return self.type_ir(idx)
        if r < 0.94:
            return self.index(idx)
        return self.extension(idx)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--items", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--exclude", default="", help="comma-separated macros to leave out")
    ap.add_argument("--only", default="", help="comma-separated derives that every item takes, and no other macro")
    ap.add_argument("-o", "--output", default="-")
    args = ap.parse_args()
    gen = Generator(args.seed, [x for x in args.exclude.split(",") if x], [x for x in args.only.split(",") if x])
    body = [gen.item(i) for i in range(args.items)]
    head = ["//! Expansion benchmark corpus: %d items, seed %d." % (args.items, args.seed),
            "#![allow(dead_code)]",
            "use tessoc_macros::*;",
            "use tessoc_type_ir_macros::*;",
            "use tessoc_index_macros::newtype_index;",
            ""]
    text = "\n".join(head) + "\n".join(body)
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w") as f:
            f.write(text)
    print("items %d bytes %d macros %s" % (args.items, len(text.encode()), ",".join(sorted(gen.used))),
          file=sys.stderr)


if __name__ == "__main__":
    main()

// The Rust syntax layer: parse token streams into nodes, print nodes back
// to tokens, walk types mutably, and report errors at spans.
//
// Parsing. A parse reads a TokenStream through a ParseCursor (cursor.h):
//
//   DeriveItem item = parse_whole<DeriveItem>(input);      // throws SpannedError
//   auto [vis, path] = parse_whole_with(args, [](ParseCursor& c) {
//     Visibility v = parse_next<Visibility>(c);
//     c.expect_keyword("trait");
//     return std::pair(v, parse_next<Path>(c));
//   });
//
// parse_next<T>(cursor) parses one node and advances; parse_whole<T> also
// requires the end ("unexpected token" at the first leftover). Groups are
// entered with parse_braced / parse_parenthesized / parse_bracketed, which
// return a GroupCursor over the contents; contents left unread when it goes
// out of scope make the enclosing parse_whole (or walk_attr_args) fail with
// "unexpected token, expected `)`" at the first of them. Errors made at a
// cursor follow the end-of-input rule: with no token left, "unexpected end
// of input, " + message at the group's closing delimiter (the call site at
// top level); otherwise the message at the next token. Every failure is a
// thrown SpannedError; a macro entry catches it and returns
// render_compile_error(err). Nesting is bounded ("nesting too deep").
// Invisible groups, in which macro_rules! fragments arrive, are read
// through, kept whole only as a type, an operand or a pattern (cursor.h).
//
// Nodes (ast.h). Typed structs for what generators inspect and rebuild:
// Attribute/AttrMeta, Visibility, Lifetime, Path/PathSegment/generic
// arguments, QSelf, Type (one struct, `kind` tells the form), Generics with
// GenericParam and WhereClause, TypeParamBound, DeriveItem with Fields and
// Variant, ItemImpl with ImplItem, ItemFn with Signature/FnArg/Receiver,
// Block. Expressions, patterns, statements and the other items are
// concrete-syntax nodes: a kind plus ordered children, each a token or a
// nested node (Type, QPath, Expr, Pat, Block, ...); Expr::literal(),
// Expr::path(), Pat::ident() and friends read the common cases.
//
// Printing (print.h). to_tokens(node, out) appends the node's tokens, with
// the spans they were parsed with, so parse-then-print gives the input
// back; nodes bind directly to TokenTemplate holes. node_span(node) joins
// the first and last token's spans.
//
// Helpers (parse.h): parse_outer_attrs, walk_attr_args / take_arg_value for
// helper attributes, attr_path, path_equals, path_single_ident,
// string_value, literal_span, split_generics, parse_comma_list, peek_next,
// parse_template. Walking (walk.h): walk_type_mut with a VisitMut whose
// visit_type_path hook sees every type written as a path.
#pragma once

#include "syntax/ast.h"
#include "syntax/cursor.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/walk.h"

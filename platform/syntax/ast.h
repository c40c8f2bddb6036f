// Syntax nodes. Every token a node was parsed from is kept (with its span),
// so printing a node gives back exactly the input tokens. Nodes are values:
// copying one copies the whole subtree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc::syntax {

using Toks = std::vector<TokenTree>;

// Owning pointer with value semantics (copy = deep copy); never null (a
// default-constructed Box holds a default T).
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
};

// Nodes separated by punctuation; `seps[i]` follows `items[i]`, so a
// trailing separator is present when seps.size() == items.size().
template <class T, class Sep = TokenTree>
struct SeparatedList {
  std::vector<T> items;
  std::vector<Sep> seps;

  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  bool trailing() const { return !items.empty() && seps.size() == items.size(); }
  T& operator[](size_t i) { return items[i]; }
  const T& operator[](size_t i) const { return items[i]; }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  // Appends an item; the printer supplies a missing separator before it.
  void push(T item) { items.push_back(std::move(item)); }
};

struct Type;
struct Expr;
struct Pat;
struct Block;
struct Stmt;
struct Item;
struct Path;
struct Generics;
struct GenericParam;
struct TypeParamBound;

// ---- leaves ---------------------------------------------------------------

// `'a`: a joint `'` and an identifier.
struct Lifetime {
  TokenTree apostrophe;
  TokenTree ident;
  std::string_view name() const { return ident.ident_text(); }  // without the `'`
  Span span() const { return apostrophe.span().join(ident.span()); }
};

// An identifier that the identifier rule accepted.
struct Ident {
  TokenTree token;
  std::string_view text() const { return token.ident_text(); }
  Span span() const { return token.span(); }
  static Ident make(std::string_view text, Span span = Span::call_site()) { return {TokenTree::ident(text, span)}; }
};

// One literal token, or `true` / `false` (an identifier token).
struct Lit {
  TokenTree token;
  bool is_bool() const { return token.is_ident(); }
  bool is_string() const { return token.is_literal() && (token.lit_kind() == LitKind::Str || token.lit_kind() == LitKind::RawStr); }
  Span span() const { return token.span(); }
};

// ---- paths ----------------------------------------------------------------

struct AngleBracketedArgs;
struct ParenthesizedArgs;

struct PathArguments {
  std::variant<std::monostate, Box<AngleBracketedArgs>, Box<ParenthesizedArgs>> v;
  bool none() const { return v.index() == 0; }
  AngleBracketedArgs* angle() { return v.index() == 1 ? std::get<1>(v).get() : nullptr; }
  const AngleBracketedArgs* angle() const { return v.index() == 1 ? std::get<1>(v).get() : nullptr; }
  ParenthesizedArgs* paren() { return v.index() == 2 ? std::get<2>(v).get() : nullptr; }
  const ParenthesizedArgs* paren() const { return v.index() == 2 ? std::get<2>(v).get() : nullptr; }
};

struct PathSegment {
  TokenTree ident;  // may be a keyword: `self`, `Self`, `super`, `crate`
  PathArguments args;
};

struct Path {
  std::optional<Toks> leading_colon;
  SeparatedList<PathSegment, Toks> segments;  // separators are `::`
  bool has_leading_colon() const { return leading_colon.has_value(); }
};

// `<T as Trait>` or `<T>` before a path; the path that follows holds the
// `::` after `>` as its leading colon.
struct QSelf {
  TokenTree lt;
  Box<Type> ty;
  std::optional<TokenTree> as_kw;
  std::optional<Path> trait_path;
  TokenTree gt;
};

// A path that may start with a qualified self: types and expressions.
struct QPath {
  std::optional<QSelf> qself;
  Path path;
};

struct AssocItemArg {  // `Item = T`, `Item<'a> = T`, `Item: Bound`, `N = 3`
  TokenTree ident;
  std::optional<Box<AngleBracketedArgs>> generics;
  std::optional<TokenTree> eq;
  std::optional<Box<Type>> ty;       // `= Type`
  std::optional<Box<Expr>> value;    // `= const expression` (`= { 3 }`, `= 3`)
  std::optional<TokenTree> colon;
  SeparatedList<TypeParamBound> bounds;  // after `:`, separated by `+`
};

struct GenericArgument {
  enum class Kind { Lifetime, Type, Const, AssocType, AssocConst, Constraint };
  Kind kind = Kind::Type;
  std::optional<Lifetime> lifetime;
  std::optional<Box<Type>> ty;
  std::optional<Box<Expr>> expr;  // a const argument: literal, `-lit` or `{ ... }`
  std::optional<AssocItemArg> assoc;
};

struct AngleBracketedArgs {
  std::optional<Toks> colons;  // the `::` of a turbofish
  TokenTree lt;
  SeparatedList<GenericArgument> args;
  TokenTree gt;
};

struct ReturnType {
  std::optional<Toks> arrow;
  std::optional<Box<Type>> ty;
  bool present() const { return ty.has_value(); }
};

struct ParenthesizedArgs {  // `Fn(A, B) -> C`
  Span open, close;
  SeparatedList<Type> inputs;
  ReturnType output;
};

// ---- attributes -----------------------------------------------------------

struct AttrMeta {
  enum class Kind { Path, List, NameValue };
  Kind kind = Kind::Path;
  Path path;
  std::optional<TokenTree> list;  // List: the delimited group after the path
  std::optional<TokenTree> eq;    // NameValue
  std::optional<Box<Expr>> value;
};

struct Attribute {
  TokenTree pound;
  std::optional<TokenTree> bang;  // inner attribute `#![...]`
  Span open, close;               // the brackets
  AttrMeta meta;
  bool is_inner() const { return bang.has_value(); }
};

// ---- visibility, bounds, generics ------------------------------------------

struct Visibility {
  enum class Kind { Inherited, Public, Crate, Restricted };
  Kind kind = Kind::Inherited;
  std::optional<TokenTree> pub_kw;   // or the old `crate` keyword
  std::optional<TokenTree> group;    // `(crate)`, `(self)`, `(super)`, `(in path)`
  std::optional<Path> path;          // the path inside the group
  bool is_inherited() const { return kind == Kind::Inherited; }
};

struct BoundLifetimes {  // `for<'a, 'b>`
  TokenTree for_kw;
  TokenTree lt;
  SeparatedList<GenericParam> params;
  TokenTree gt;
};

struct TraitBound {
  std::optional<std::pair<Span, Span>> parens;  // `(Trait)`
  std::optional<BoundLifetimes> lifetimes;
  std::optional<Toks> tilde_const;  // `~const`
  std::optional<TokenTree> const_kw;
  std::optional<TokenTree> async_kw;
  std::optional<TokenTree> question;  // `?Sized`
  bool lifetimes_after_question = false;  // `?for<'a> Trait`, not `for<'a> ?Trait`
  Path path;
};

struct TypeParamBound {
  enum class Kind { Trait, Lifetime, Verbatim };
  Kind kind = Kind::Trait;
  std::optional<TraitBound> trait;
  std::optional<Lifetime> lifetime;
  Toks verbatim;  // `use<'a, T>` precise capturing
};

using Bounds = SeparatedList<TypeParamBound>;  // separated by `+`

struct LifetimeParam {
  std::vector<struct Attribute> attrs;
  Lifetime lifetime;
  std::optional<TokenTree> colon;
  SeparatedList<Lifetime> bounds;  // separated by `+`
};

struct TypeParam {
  std::vector<struct Attribute> attrs;
  TokenTree ident;
  std::optional<TokenTree> colon;
  Bounds bounds;
  std::optional<TokenTree> eq;
  std::optional<Box<Type>> default_type;
};

struct ConstParam {
  std::vector<struct Attribute> attrs;
  TokenTree const_kw;
  TokenTree ident;
  TokenTree colon;
  Box<Type> ty;
  std::optional<TokenTree> eq;
  std::optional<Box<Expr>> default_value;
};

struct GenericParam {
  std::variant<LifetimeParam, TypeParam, ConstParam> v;
  bool is_lifetime() const { return v.index() == 0; }
  bool is_type() const { return v.index() == 1; }
  bool is_const() const { return v.index() == 2; }
  LifetimeParam* lifetime() { return std::get_if<LifetimeParam>(&v); }
  const LifetimeParam* lifetime() const { return std::get_if<LifetimeParam>(&v); }
  TypeParam* type() { return std::get_if<TypeParam>(&v); }
  const TypeParam* type() const { return std::get_if<TypeParam>(&v); }
  ConstParam* const_param() { return std::get_if<ConstParam>(&v); }
  const ConstParam* const_param() const { return std::get_if<ConstParam>(&v); }
  // The parameter's name token: the lifetime's identifier, or the name.
  const TokenTree& name() const;
};

struct WherePredicate {
  enum class Kind { Lifetime, Type };
  Kind kind = Kind::Type;
  std::optional<Lifetime> lifetime;             // `'a: 'b + 'c`
  SeparatedList<Lifetime> lifetime_bounds;
  std::optional<BoundLifetimes> for_lifetimes;  // `for<'a> T: ...`
  std::optional<Box<Type>> bounded_ty;
  TokenTree colon;
  Bounds bounds;
};

struct WhereClause {
  TokenTree where_kw;
  SeparatedList<WherePredicate> predicates;
};

struct Generics {
  std::optional<TokenTree> lt;
  SeparatedList<GenericParam> params;
  std::optional<TokenTree> gt;
  std::optional<WhereClause> where_clause;
  bool empty() const { return params.empty() && !where_clause; }
};

// ---- types ----------------------------------------------------------------

struct Macro {
  Path path;
  TokenTree bang;
  TokenTree body;  // the delimited group
};

struct Abi {
  TokenTree extern_kw;
  std::optional<TokenTree> name;  // the string literal
};

struct BareFnArg {
  std::vector<Attribute> attrs;
  std::optional<std::pair<TokenTree, TokenTree>> name;  // name (or `_`) and `:`
  Box<Type> ty;
};

struct BareVariadic {
  std::vector<Attribute> attrs;
  std::optional<std::pair<TokenTree, TokenTree>> name;
  Toks dots;
  std::optional<TokenTree> comma;
};

enum class TypeKind {
  Path,        // qself, path
  Reference,   // amp, lifetime, mut_kw, elem
  Ptr,         // star, const_or_mut, elem
  Slice,       // open/close, elem
  Array,       // open/close, elem, semi, len
  Tuple,       // open/close, elems
  Paren,       // open/close, elem
  Never,       // tok
  Infer,       // tok
  BareFn,      // bare_fn
  TraitObject, // dyn_kw (optional), bounds
  ImplTrait,   // impl_kw in tok, bounds
  Macro,       // mac
  Group,       // invisible group: open/close, elem
};

struct TypeBareFn {
  std::optional<BoundLifetimes> lifetimes;
  std::optional<TokenTree> unsafe_kw;
  std::optional<Abi> abi;
  TokenTree fn_kw;
  Span open, close;
  SeparatedList<BareFnArg> inputs;
  std::optional<BareVariadic> variadic;
  ReturnType output;
};

// One node for every form of type; which fields are used depends on `kind`.
struct Type {
  TypeKind kind = TypeKind::Path;
  std::optional<QSelf> qself;                 // Path
  Path path;                                  // Path
  std::optional<TokenTree> tok;               // `&`, `*`, `!`, `_`, `dyn`, `impl`
  std::optional<Lifetime> lifetime;           // Reference
  std::optional<TokenTree> mut_kw;            // Reference `mut`; Ptr `const`/`mut`
  std::optional<Box<Type>> elem;              // Reference, Ptr, Slice, Array, Paren, Group
  Span open, close;                           // Slice, Array, Tuple, Paren, Group
  std::optional<TokenTree> semi;              // Array
  std::optional<Box<Expr>> len;               // Array
  SeparatedList<Type> elems;                  // Tuple
  Bounds bounds;                              // TraitObject, ImplTrait
  std::optional<Box<TypeBareFn>> bare_fn;     // BareFn
  std::optional<Box<Macro>> mac;              // Macro

  bool is_path() const { return kind == TypeKind::Path; }
  bool is_unit() const { return kind == TypeKind::Tuple && elems.empty(); }
};

// ---- concrete-syntax nodes: expressions, patterns, statements, items -------

struct CstGroup;
struct Attribute;
struct Signature;
struct ItemFn;

// One child of a concrete-syntax node: a token or a nested node.
struct Child {
  std::variant<TokenTree, Box<CstGroup>, Box<Expr>, Box<Pat>, Box<Type>, Box<QPath>, Box<Block>, Box<Item>,
               Box<Attribute>, Box<AngleBracketedArgs>, Box<Generics>, Box<WhereClause>, Box<Visibility>,
               Box<TypeParamBound>, Box<BoundLifetimes>, Box<Macro>, Box<Stmt>, Box<Lifetime>>
      v;

  const TokenTree* token() const { return std::get_if<TokenTree>(&v); }
  template <class T>
  T* get() {
    auto* b = std::get_if<Box<T>>(&v);
    return b ? b->get() : nullptr;
  }
  template <class T>
  const T* get() const {
    auto* b = std::get_if<Box<T>>(&v);
    return b ? b->get() : nullptr;
  }
};

// A delimited group whose contents are parsed into children.
struct CstGroup {
  Delimiter delim = Delimiter::Parenthesis;
  Span open, close;
  std::vector<Child> children;
};

enum class ExprKind {
  Lit,         // literal token (or `true`/`false`)
  Path,        // QPath child
  Macro,       // Macro child
  Block,       // optional label, `unsafe`/`async [move]`/`const`/`try`, Block child
  Closure,
  Call,        // callee, argument group
  MethodCall,  // receiver `.` name [turbofish] (args)
  Field,       // base `.` name-or-index
  Index,       // base [index]
  Unary,       // `-` / `!` / `*` operand
  Reference,   // `&` [`mut`] operand, or `&raw const|mut` operand
  Binary,      // lhs op rhs
  Assign,      // lhs `=` rhs
  CompoundAssign,
  Cast,        // expr `as` Type
  Range,
  Try,         // expr `?`
  Await,       // expr `.await`
  If,
  Match,
  While,
  Loop,
  ForLoop,
  Let,         // `let` pattern `=` expr (in conditions)
  Struct,      // path { fields }
  Array,
  Repeat,
  Tuple,
  Paren,
  Return,
  Break,
  Continue,
  Yield,
  Become,
  Infer,       // `_`
  Group,       // an invisible group
};

struct Expr {
  ExprKind kind = ExprKind::Lit;
  std::vector<Child> children;  // leading outer attributes are Attribute children

  // The expression inside the invisible groups around it (a fragment that
  // a macro_rules! macro passed on, `$e:expr`, `$l:literal`); itself when
  // there are none.
  const Expr& ungrouped() const;
  // Convenience views of ungrouped(); null when it is of another kind.
  const TokenTree* literal() const;  // ExprKind::Lit
  const QPath* path() const;         // ExprKind::Path (and the path of a Struct)
  const Macro* macro() const;        // ExprKind::Macro
  std::vector<const Attribute*> attrs() const;
};

enum class PatKind {
  Ident,        // [`ref`] [`mut`] name [`@` subpattern]
  Wild,         // `_`
  Rest,         // `..`
  Lit,          // [`-`] literal
  Range,
  Path,         // QPath
  Tuple,
  TupleStruct,  // QPath (patterns)
  Struct,       // QPath { fields }
  Slice,
  Reference,    // `&` [`mut`] pattern
  Or,           // [`|`] pattern `|` pattern ...
  Paren,
  Macro,
  Const,        // `const { ... }`
  Box,          // `box` pattern
  Group,
};

struct Pat {
  PatKind kind = PatKind::Wild;
  std::vector<Child> children;

  // Ident patterns: the name, and whether `ref` / `mut` / `@ sub` are present.
  const TokenTree* ident() const;
  bool has_ref() const;
  bool has_mut() const;
  const Pat* subpattern() const;
  const QPath* path() const;
  const TokenTree* literal() const;
  // A pattern that is just `name`, made from an identifier.
  static Pat make_ident(TokenTree name);
};

enum class StmtKind { Local, Item, Expr, Semi, Macro, Empty };

struct Stmt {
  StmtKind kind = StmtKind::Expr;  // Expr: tail without `;`; Semi: expression with `;`
  std::vector<Child> children;
};

struct Block {
  Span open, close;
  std::vector<Stmt> stmts;
  std::vector<Attribute> inner_attrs;
};

// ---- functions ------------------------------------------------------------

struct Receiver {  // `self`, `mut self`, `&self`, `&'a mut self`, `self: Box<Self>`
  std::vector<Attribute> attrs;
  std::optional<TokenTree> amp;
  std::optional<Lifetime> lifetime;
  std::optional<TokenTree> mut_kw;
  TokenTree self_kw;
  std::optional<TokenTree> colon;
  std::optional<Box<Type>> ty;
  bool by_reference() const { return amp.has_value(); }
};

struct PatType {
  std::vector<Attribute> attrs;
  Box<Pat> pat;
  TokenTree colon;
  Box<Type> ty;
};

struct FnArg {
  std::variant<Receiver, PatType> v;
  Receiver* receiver() { return std::get_if<Receiver>(&v); }
  const Receiver* receiver() const { return std::get_if<Receiver>(&v); }
  PatType* typed() { return std::get_if<PatType>(&v); }
  const PatType* typed() const { return std::get_if<PatType>(&v); }
};

struct Variadic {
  std::vector<Attribute> attrs;
  std::optional<std::pair<Box<Pat>, TokenTree>> pat;  // pattern and `:`
  Toks dots;
  std::optional<TokenTree> comma;
};

struct Signature {
  std::optional<TokenTree> const_kw;
  std::optional<TokenTree> async_kw;
  std::optional<TokenTree> unsafe_kw;
  std::optional<TokenTree> safe_kw;
  std::optional<Abi> abi;
  TokenTree fn_kw;
  TokenTree ident;
  Generics generics;  // parameters after the name, where clause after the return type
  Span open, close;
  SeparatedList<FnArg> inputs;
  std::optional<Variadic> variadic;
  ReturnType output;
  const Receiver* receiver() const {
    return inputs.empty() ? nullptr : inputs[0].receiver();
  }
};

// A function with or without body: free, in an impl or trait, or foreign.
struct ItemFn {
  std::vector<Attribute> attrs;
  Visibility vis;
  std::optional<TokenTree> default_kw;
  Signature sig;
  std::optional<Box<Block>> body;
  std::optional<TokenTree> semi;  // instead of a body
};

// ---- items a derive receives ------------------------------------------------

struct Field {
  std::vector<Attribute> attrs;
  Visibility vis;
  std::optional<TokenTree> unsafe_kw;
  std::optional<TokenTree> ident;  // named fields
  std::optional<TokenTree> colon;
  Type ty;
  std::optional<TokenTree> eq;  // default value `= expr`
  std::optional<Box<Expr>> default_value;
};

struct Fields {
  enum class Kind { Named, Unnamed, Unit };
  Kind kind = Kind::Unit;
  Span open, close;
  SeparatedList<Field> fields;
  bool is_named() const { return kind == Kind::Named; }
  bool is_unnamed() const { return kind == Kind::Unnamed; }
  bool is_unit() const { return kind == Kind::Unit; }
};

struct Variant {
  std::vector<Attribute> attrs;
  Visibility vis;
  TokenTree ident;
  Fields fields;
  std::optional<TokenTree> eq;
  std::optional<Box<Expr>> discriminant;
};

struct DeriveItem {
  enum class Kind { Struct, Enum, Union };
  std::vector<Attribute> attrs;
  Visibility vis;
  Kind kind = Kind::Struct;
  TokenTree keyword;  // `struct`, `enum` or `union`
  TokenTree ident;
  Generics generics;
  Fields fields;                         // Struct, Union
  Span open, close;                      // Enum: the braces
  SeparatedList<Variant> variants;       // Enum
  std::optional<TokenTree> semi;         // tuple and unit structures
  bool is_struct() const { return kind == Kind::Struct; }
  bool is_enum() const { return kind == Kind::Enum; }
  bool is_union() const { return kind == Kind::Union; }
};

// ---- impl blocks ------------------------------------------------------------

struct ImplItemConst {
  std::vector<Attribute> attrs;
  Visibility vis;
  std::optional<TokenTree> default_kw;
  TokenTree const_kw;
  TokenTree ident;  // or `_`
  Generics generics;
  TokenTree colon;
  Type ty;
  TokenTree eq;
  Box<Expr> value;
  TokenTree semi;
};

struct ImplItemType {
  std::vector<Attribute> attrs;
  Visibility vis;
  std::optional<TokenTree> default_kw;
  TokenTree type_kw;
  TokenTree ident;
  Generics generics;  // where clause: see where_after
  TokenTree eq;
  Type ty;
  bool where_after = true;  // the where clause follows the type (else precedes `=`)
  TokenTree semi;
};

struct ImplItemMacro {
  std::vector<Attribute> attrs;
  Macro mac;
  std::optional<TokenTree> semi;
};

struct ImplItem {
  enum class Kind { Const, Fn, Type, Macro, Verbatim };
  std::variant<ImplItemConst, ItemFn, ImplItemType, ImplItemMacro, Toks> v;
  Kind kind() const { return static_cast<Kind>(v.index()); }
  ImplItemConst* const_item() { return std::get_if<ImplItemConst>(&v); }
  const ImplItemConst* const_item() const { return std::get_if<ImplItemConst>(&v); }
  ItemFn* fn() { return std::get_if<ItemFn>(&v); }
  const ItemFn* fn() const { return std::get_if<ItemFn>(&v); }
  ImplItemType* type() { return std::get_if<ImplItemType>(&v); }
  const ImplItemType* type() const { return std::get_if<ImplItemType>(&v); }
  ImplItemMacro* macro() { return std::get_if<ImplItemMacro>(&v); }
  const ImplItemMacro* macro() const { return std::get_if<ImplItemMacro>(&v); }
  const Toks* verbatim() const { return std::get_if<Toks>(&v); }
};

struct ItemImpl {
  std::vector<Attribute> attrs;
  std::optional<TokenTree> default_kw;
  std::optional<TokenTree> unsafe_kw;
  TokenTree impl_kw;
  Generics generics;
  std::optional<TokenTree> const_kw;  // `impl const Trait for`
  std::optional<TokenTree> bang;      // negative impl `!Trait`
  std::optional<Path> trait_path;
  std::optional<TokenTree> for_kw;
  Type self_ty;
  Span open, close;
  std::vector<Attribute> inner_attrs;
  std::vector<ImplItem> items;
};

// ---- general items ------------------------------------------------------------

enum class ItemKind {
  Struct, Enum, Union, Impl, Fn,  // typed payloads
  Trait, TraitAlias, Mod, Use, Const, Static, TypeAlias, ExternCrate, ForeignMod, MacroRules, Macro,
};

// The items that no caller inspects field by field: their tokens as
// children (attributes, visibility, generics, types, expressions, blocks and
// nested items are child nodes).
struct ItemOther {
  ItemKind kind = ItemKind::Macro;
  std::vector<Child> children;
};

struct Item {
  std::variant<DeriveItem, ItemImpl, ItemFn, ItemOther> v;
  ItemKind kind() const;
  DeriveItem* derive_item() { return std::get_if<DeriveItem>(&v); }
  const DeriveItem* derive_item() const { return std::get_if<DeriveItem>(&v); }
  ItemImpl* impl() { return std::get_if<ItemImpl>(&v); }
  const ItemImpl* impl() const { return std::get_if<ItemImpl>(&v); }
  ItemFn* fn() { return std::get_if<ItemFn>(&v); }
  const ItemFn* fn() const { return std::get_if<ItemFn>(&v); }
  ItemOther* other() { return std::get_if<ItemOther>(&v); }
  const ItemOther* other() const { return std::get_if<ItemOther>(&v); }
};

struct File {
  std::vector<Attribute> inner_attrs;
  std::vector<Item> items;
};

}  // namespace tessoc::syntax

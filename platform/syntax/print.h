// Printing nodes back to tokens. Parsed tokens keep their spans; tokens a
// node lacks (a separator after an item added with push, the `<` `>` of
// generics that were empty) are made at the call site.
#pragma once

#include "syntax/ast.h"
#include "syntax/parse.h"
#include "tokens/token.h"

namespace tessoc::syntax {

void to_tokens(const Lifetime& n, TokenStream& out);
void to_tokens(const Ident& n, TokenStream& out);
void to_tokens(const Lit& n, TokenStream& out);
void to_tokens(const LitStr& n, TokenStream& out);
void to_tokens(const Path& n, TokenStream& out);
void to_tokens(const PathSegment& n, TokenStream& out);
void to_tokens(const PathArguments& n, TokenStream& out);
void to_tokens(const AngleBracketedArgs& n, TokenStream& out);
void to_tokens(const ParenthesizedArgs& n, TokenStream& out);
void to_tokens(const GenericArgument& n, TokenStream& out);
void to_tokens(const QPath& n, TokenStream& out);
void to_tokens(const ReturnType& n, TokenStream& out);
void to_tokens(const AttrMeta& n, TokenStream& out);
void to_tokens(const Attribute& n, TokenStream& out);
void to_tokens(const std::vector<Attribute>& n, TokenStream& out);
void to_tokens(const Visibility& n, TokenStream& out);
void to_tokens(const BoundLifetimes& n, TokenStream& out);
void to_tokens(const TraitBound& n, TokenStream& out);
void to_tokens(const TypeParamBound& n, TokenStream& out);
void to_tokens(const Bounds& n, TokenStream& out);
void to_tokens(const GenericParam& n, TokenStream& out);
// The parameter list `<...>` only; the where clause prints on its own.
void to_tokens(const Generics& n, TokenStream& out);
void to_tokens(const WherePredicate& n, TokenStream& out);
void to_tokens(const WhereClause& n, TokenStream& out);
void to_tokens(const std::optional<WhereClause>& n, TokenStream& out);
void to_tokens(const Macro& n, TokenStream& out);
void to_tokens(const Abi& n, TokenStream& out);
void to_tokens(const Type& n, TokenStream& out);
void to_tokens(const CstGroup& n, TokenStream& out);
void to_tokens(const Child& n, TokenStream& out);
void to_tokens(const Expr& n, TokenStream& out);
void to_tokens(const Pat& n, TokenStream& out);
void to_tokens(const SinglePat& n, TokenStream& out);
void to_tokens(const Stmt& n, TokenStream& out);
void to_tokens(const Block& n, TokenStream& out);
void to_tokens(const Receiver& n, TokenStream& out);
void to_tokens(const PatType& n, TokenStream& out);
void to_tokens(const FnArg& n, TokenStream& out);
void to_tokens(const Variadic& n, TokenStream& out);
// The whole signature, its where clause included.
void to_tokens(const Signature& n, TokenStream& out);
void to_tokens(const ItemFn& n, TokenStream& out);
void to_tokens(const Field& n, TokenStream& out);
void to_tokens(const Fields& n, TokenStream& out);
void to_tokens(const Variant& n, TokenStream& out);
void to_tokens(const DeriveItem& n, TokenStream& out);
void to_tokens(const ImplItemConst& n, TokenStream& out);
void to_tokens(const ImplItemType& n, TokenStream& out);
void to_tokens(const ImplItemMacro& n, TokenStream& out);
void to_tokens(const ImplItem& n, TokenStream& out);
void to_tokens(const ItemImpl& n, TokenStream& out);
void to_tokens(const ItemOther& n, TokenStream& out);
void to_tokens(const Item& n, TokenStream& out);
void to_tokens(const File& n, TokenStream& out);

template <class T>
TokenStream to_token_stream(const T& n) {
  TokenStream out;
  to_tokens(n, out);
  return out;
}

// From the first token's span to the last token's span (joined); the call
// site for a node without tokens.
Span span_of(const TokenStream& tokens);
template <class T>
Span node_span(const T& n) {
  TokenStream out;
  to_tokens(n, out);
  return span_of(out);
}

}  // namespace tessoc::syntax

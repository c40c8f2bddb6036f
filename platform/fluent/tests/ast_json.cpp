/*
 * Renders a parsed FTL resource as Json in two shapes. The first pass walks the syntax tree
 * recursively and gives each node an object with a "type" field, leaving out the source spans. The
 * second pass works on that Json alone, never on the tree, so it has to be fed the output of the
 * first. It drops some of the type tags and splits pattern text and comment content into lines.
 */
#include "ast_json.h"

namespace fluent_test {
namespace {

using namespace tessoc::fluent;

Json typed(const char* type, std::map<std::string, Json> fields) {
  fields["type"] = Json::str(type);
  return Json::obj(std::move(fields));
}

Json ident(const Identifier& id) { return typed("Identifier", {{"name", Json::str(id.name)}}); }
// A missing part is written as an explicit null, so the key is present in either case.
Json opt_ident(const std::optional<Identifier>& id) { return id ? ident(*id) : Json::null(); }

// Declared ahead because the functions call each other in a circle: a select expression holds
// patterns, whose placeables hold expressions again.
Json pattern(const Pattern& p);
Json expression(const Expression& e);

Json literal(const StringLiteral& s) { return typed("StringLiteral", {{"value", Json::str(s.value)}}); }
Json literal(const NumberLiteral& n) { return typed("NumberLiteral", {{"value", Json::str(n.value)}}); }

Json call_arguments(const CallArguments& args) {
  Json positional = Json::arr();
  for (const auto& e : args.positional) positional.array.push_back(expression(e));
  Json named = Json::arr();
  for (const auto& n : args.named)
    named.array.push_back(typed("NamedArgument", {{"name", ident(n.name)},
                                                   {"value", std::visit([](const auto& v) { return literal(v); }, n.value)}}));
  return typed("CallArguments", {{"positional", positional}, {"named", named}});
}

// Dereferences without a test, so the placeable must hold an expression; the parser sets one
// whenever it succeeds.
Json placeable(const Placeable& p) { return typed("Placeable", {{"expression", expression(*p.expression)}}); }

Json expression(const Expression& e) {
  if (auto* s = e.as<StringLiteral>()) return literal(*s);
  if (auto* n = e.as<NumberLiteral>()) return literal(*n);
  if (auto* m = e.as<MessageReference>())
    return typed("MessageReference", {{"id", ident(m->id)}, {"attribute", opt_ident(m->attribute)}});
  // Null arguments and an empty argument list stay distinct, so "-t" and "-t()" give different
  // output.
  if (auto* t = e.as<TermReference>())
    return typed("TermReference", {{"id", ident(t->id)},
                                   {"attribute", opt_ident(t->attribute)},
                                   {"arguments", t->arguments ? call_arguments(*t->arguments) : Json::null()}});
  if (auto* v = e.as<VariableReference>()) return typed("VariableReference", {{"id", ident(v->id)}});
  if (auto* f = e.as<FunctionReference>())
    return typed("FunctionReference", {{"id", ident(f->id)}, {"arguments", call_arguments(f->arguments)}});
  if (auto* p = e.as<Placeable>()) return placeable(*p);
  // The one alternative left after the tests above. If another kind of expression were added
  // without a branch here, std::get would throw.
  const auto& sel = std::get<SelectExpression>(e.node);
  Json variants = Json::arr();
  for (const auto& v : sel.variants) {
    Json key = std::holds_alternative<Identifier>(v.key) ? ident(std::get<Identifier>(v.key))
                                                         : literal(std::get<NumberLiteral>(v.key));
    variants.array.push_back(
        typed("Variant", {{"key", key}, {"value", pattern(v.value)}, {"default", Json::of(v.is_default)}}));
  }
  return typed("SelectExpression", {{"selector", expression(*sel.selector)}, {"variants", variants}});
}

Json pattern(const Pattern& p) {
  Json elements = Json::arr();
  for (const auto& el : p.elements) {
    if (auto* t = std::get_if<TextElement>(&el))
      elements.array.push_back(typed("TextElement", {{"value", Json::str(t->value)}}));
    else
      elements.array.push_back(placeable(std::get<Placeable>(el)));
  }
  return typed("Pattern", {{"elements", elements}});
}

Json comment(const Comment& c) {
  const char* type = c.kind == CommentKind::Comment        ? "Comment"
                     : c.kind == CommentKind::GroupComment ? "GroupComment"
                                                           : "ResourceComment";
  return typed(type, {{"content", Json::str(c.content)}});
}

Json attributes(const std::vector<Attribute>& attrs) {
  Json out = Json::arr();
  for (const auto& a : attrs) out.array.push_back(typed("Attribute", {{"id", ident(a.id)}, {"value", pattern(a.value)}}));
  return out;
}

Json entry(const Entry& e) {
  if (auto* m = std::get_if<Message>(&e))
    return typed("Message", {{"id", ident(m->id)},
                             {"value", m->value ? pattern(*m->value) : Json::null()},
                             {"attributes", attributes(m->attributes)},
                             {"comment", m->comment ? comment(*m->comment) : Json::null()}});
  if (auto* t = std::get_if<Term>(&e))
    return typed("Term", {{"id", ident(t->id)},
                          {"value", pattern(t->value)},
                          {"attributes", attributes(t->attributes)},
                          {"comment", t->comment ? comment(*t->comment) : Json::null()}});
  if (auto* c = std::get_if<Comment>(&e)) return comment(*c);
  // Annotations are always written as an empty array, so error kinds and positions do not show in
  // the output; only the extent of the junk does.
  return typed("Junk", {{"annotations", Json::arr()}, {"content", Json::str(std::get<Junk>(e).content)}});
}

// Each piece keeps its newline and no empty piece is added at the end: "a\nb" gives "a\n" and "b",
// and "a\n" gives only "a\n".
std::vector<std::string> split_keeping_newlines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t nl = s.find('\n', start);
    std::size_t end = nl == std::string::npos ? s.size() : nl + 1;
    out.push_back(s.substr(start, end - start));
    start = end;
  }
  return out;
}

// Unlike split_keeping_newlines(), this drops the newlines and returns at least one line: "a\n"
// gives "a" and an empty string.
Json lines(const std::string& s) {
  Json out = Json::arr();
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    out.array.push_back(Json::str(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// `field` is the key under which `j` sits in its parent. Array items inherit the key of their
// array, which is how an item knows that it belongs to "elements".
Json bench(const Json& j, const std::string& field) {
  if (j.kind == Json::Kind::Array) {
    Json out = Json::arr();
    for (const auto& item : j.array) {
      Json converted = bench(item, field);
      // Pattern text: one element per line.
      if (field == "elements" && converted.object.count("type") && converted.object["type"].text == "TextElement") {
        for (auto& piece : split_keeping_newlines(converted.object["value"].text))
          out.array.push_back(Json::obj({{"type", Json::str("TextElement")}, {"value", Json::str(piece)}}));
      } else {
        out.array.push_back(std::move(converted));
      }
    }
    return out;
  }
  if (j.kind != Json::Kind::Object) return j;
  Json out = Json::obj();
  for (const auto& [k, v] : j.object) out.object[k] = bench(v, k);
  auto type = j.object.count("type") ? j.object.at("type").text : std::string();
  // An identifier keeps its tag only as a variant key, where a number literal could stand instead
  // and the tag tells them apart. A comment attached to an entry loses its tag, while one standing
  // alone in the body keeps it.
  bool untyped = type == "Resource" || type == "Pattern" || type == "Attribute" || type == "SelectExpression" ||
                 (type == "Identifier" && field != "key") || (field == "comment");
  if (untyped) out.object.erase("type");
  // `type` was read from the input, so an attached comment gets its content split even though its
  // tag has just been erased from `out`.
  if (type == "Comment" || type == "GroupComment" || type == "ResourceComment")
    out.object["content"] = lines(j.object.at("content").text);
  return out;
}

}  // namespace

Json to_json(const Resource& resource) {
  Json body = Json::arr();
  for (const auto& e : resource.body) body.array.push_back(entry(e));
  return typed("Resource", {{"body", body}});
}

Json to_bench_form(const Json& reference) { return bench(reference, ""); }

}  // namespace fluent_test

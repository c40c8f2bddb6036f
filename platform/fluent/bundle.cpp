// Message bundle: registration of entries and pattern formatting.
#include <charconv>

#include "fluent/fluent.h"

namespace tessoc::fluent {

namespace {

// Bounds the recursion through references and nested placeables together.
constexpr int kMaxDepth = 200;
// Bounds the work of one format call: patterns that reference each other
// twice per level would otherwise grow the output exponentially.
constexpr std::size_t kMaxPlaceables = 10000;

// First Strong Isolate and Pop Directional Isolate. They keep the direction of an inserted value
// from reordering the text around it, and must be written as a pair.
constexpr const char* kIsolateStart = "\u2068";
constexpr const char* kIsolateEnd = "\u2069";

// On failure from_chars leaves `v` untouched, so text that is no number, or is out of range, gives
// 0. The result does not depend on the C locale.
double parse_double(std::string_view text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// English cardinal plural: "one" for an integer 1 written without fraction digits.
const char* plural_category(const FormatValue& v) {
  // Works on the written form, not the value: "1", "-1" and "001" give "one", while "1.0" gives
  // "other" because of the point.
  std::string_view t = v.text;
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  if (t.find_first_not_of("0123456789") != std::string_view::npos || t.empty()) return "other";
  // For "0" or "000" there is no nonzero digit, so the category is "other".
  std::size_t nz = t.find_first_not_of('0');
  return (nz != std::string_view::npos && t.substr(nz) == "1") ? "one" : "other";
}

}  // namespace

FormatValue FormatValue::from_string(std::string s) { return FormatValue{Kind::String, std::move(s), 0}; }

FormatValue FormatValue::from_number(double n) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  std::string text = ec == std::errc() ? std::string(buf, end) : std::to_string(n);
  return FormatValue{Kind::Number, std::move(text), n};
}

FormatValue FormatValue::from_literal(std::string_view source) {
  return FormatValue{Kind::Number, std::string(source), parse_double(source)};
}

// Stores pointers to the messages and terms inside `resource.body`, so that vector must not be
// changed in a way that moves its elements while the bundle is in use. Comments and Junk are
// skipped.
std::vector<BundleError> Bundle::add_resource(const Resource& resource) {
  std::vector<BundleError> errors;
  for (const Entry& entry : resource.body) {
    const Identifier* id = nullptr;
    Registered reg{};
    if (auto* m = std::get_if<Message>(&entry)) {
      id = &m->id;
      reg = Registered{EntryKind::Message, m};
    } else if (auto* t = std::get_if<Term>(&entry)) {
      id = &t->id;
      reg = Registered{EntryKind::Term, t};
    } else {
      continue;
    }
    // try_emplace leaves an existing entry alone, which is what keeps the first definition. The
    // error carries the kind of the later entry, even when the earlier one is of the other kind.
    if (!entries_.try_emplace(id->name, reg).second) errors.push_back(BundleError{reg.kind, id->name, id->span});
  }
  return errors;
}

const Message* Bundle::get_message(std::string_view id) const {
  auto it = entries_.find(id);
  // The kind must be checked before the cast, since `entry` is an untyped pointer. An identifier
  // registered as a term therefore gives null here.
  if (it == entries_.end() || it->second.kind != EntryKind::Message) return nullptr;
  return static_cast<const Message*>(it->second.entry);
}

const Term* Bundle::get_term(std::string_view id) const {
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.kind != EntryKind::Term) return nullptr;
  return static_cast<const Term*>(it->second.entry);
}

const Attribute* find_attribute(const Message& message, std::string_view name) {
  for (const auto& a : message.attributes)
    if (a.id.name == name) return &a;
  return nullptr;
}

const Attribute* find_attribute(const Term& term, std::string_view name) {
  for (const auto& a : term.attributes)
    if (a.id.name == name) return &a;
  return nullptr;
}

// Holds the state of one format call. pattern() walks the elements, expression() guards the depth,
// and resolve() picks the handler, which may come back to pattern() through a reference or a
// variant. They all append to the output string they are handed.
class Formatter {
 public:
  Formatter(const Bundle& bundle, std::vector<FormatError>& errors) : bundle_(bundle), errors_(errors) {}

  void pattern(const Pattern& p, const FormatArgs* args, std::string& out) {
    // A cycle is found by address: for `foo = { foo }` the reference leads back to the pattern
    // still on the stack. Using one pattern twice in a row is no cycle, because it is popped in
    // between.
    for (const Pattern* active : active_)
      if (active == &p) {
        error(FormatErrorKind::Cyclic, {});
        out += "{???}";
        return;
      }
    active_.push_back(&p);
    // A pattern made of a single placeable is not wrapped, as there is no text beside it to
    // protect.
    const bool isolate = bundle_.use_isolating_ && p.elements.size() > 1;
    for (const PatternElement& el : p.elements) {
      // Once a limit is hit, each enclosing pattern also ends here as the recursion unwinds.
      // Output written so far stays.
      if (stopped_) break;
      if (auto* t = std::get_if<TextElement>(&el)) {
        out += t->value;
        continue;
      }
      // The counter runs across all patterns of the call and is never reset, so the 10001st
      // placeable stops the formatting.
      if (++placeables_ > kMaxPlaceables) {
        error(FormatErrorKind::TooComplex, {});
        stopped_ = true;
        break;
      }
      if (isolate) out += kIsolateStart;
      expression(*std::get<Placeable>(el).expression, args, out);
      if (isolate) out += kIsolateEnd;
    }
    active_.pop_back();
  }

 private:
  const Bundle& bundle_;
  std::vector<FormatError>& errors_;
  std::vector<const Pattern*> active_;
  std::size_t placeables_ = 0;
  int depth_ = 0;
  bool stopped_ = false;

  void error(FormatErrorKind kind, std::string detail) { errors_.push_back(FormatError{kind, std::move(detail)}); }

  // A value for a selector; references are formatted to strings.
  std::optional<FormatValue> value(const Expression& e, const FormatArgs* args) {
    if (auto* n = e.as<NumberLiteral>()) return FormatValue::from_literal(n->value);
    if (auto* v = e.as<VariableReference>()) {
      // The argument is returned whole, so it keeps its kind and a number can still match number
      // keys and plural categories.
      if (args) {
        auto it = args->find(v->id.name);
        if (it != args->end()) return it->second;
      }
      error(FormatErrorKind::UnknownVariable, v->id.name);
      return std::nullopt;
    }
    std::string out;
    // Compares the count rather than testing for empty, because `errors_` may already hold faults
    // from earlier work.
    std::size_t before = errors_.size();
    expression(e, args, out);
    // Text with a fault marker in it must not be matched against keys, so the select falls back to
    // its default. The errors stay recorded.
    if (errors_.size() != before) return std::nullopt;
    // The kind is String, so a reference that prints "1" does not match the number key `[1]`.
    return FormatValue::from_string(std::move(out));
  }

  void expression(const Expression& e, const FormatArgs* args, std::string& out) {
    // Guards every recursive path, since references, selectors and nested placeables all pass
    // through here. Setting `stopped_` ends the whole call, not just this branch.
    if (depth_ >= kMaxDepth) {
      error(FormatErrorKind::TooComplex, {});
      out += "{???}";
      stopped_ = true;
      return;
    }
    ++depth_;
    resolve(e, args, out);
    --depth_;
  }

  void resolve(const Expression& e, const FormatArgs* args, std::string& out) {
    if (auto* s = e.as<StringLiteral>()) {
      out += s->unescaped();
    } else if (auto* n = e.as<NumberLiteral>()) {
      out += n->value;
    } else if (auto* v = e.as<VariableReference>()) {
      const FormatValue* found = nullptr;
      if (args) {
        auto it = args->find(v->id.name);
        if (it != args->end()) found = &it->second;
      }
      if (found) {
        out += found->text;
      } else {
        error(FormatErrorKind::UnknownVariable, v->id.name);
        out += "{$" + v->id.name + "}";
      }
    } else if (auto* m = e.as<MessageReference>()) {
      message_reference(*m, args, out);
    } else if (auto* t = e.as<TermReference>()) {
      term_reference(*t, args, out);
    } else if (auto* f = e.as<FunctionReference>()) {
      error(FormatErrorKind::UnknownFunction, f->id.name);
      out += "{" + f->id.name + "()}";
    } else if (auto* p = e.as<Placeable>()) {
      // A placeable directly inside another adds to the depth, but not to the placeable count, and
      // gets no isolation marks of its own.
      expression(*p->expression, args, out);
    } else {
      // The seven other alternatives are ruled out above. A new one needs its own branch, or
      // std::get throws here.
      select(std::get<SelectExpression>(e.node), args, out);
    }
  }

  void message_reference(const MessageReference& m, const FormatArgs* args, std::string& out) {
    const Message* msg = bundle_.get_message(m.id.name);
    if (!msg) {
      error(FormatErrorKind::UnknownMessage, m.id.name);
      out += "{" + m.id.name + "}";
      return;
    }
    if (m.attribute) {
      const Attribute* attr = find_attribute(*msg, m.attribute->name);
      if (!attr) {
        std::string name = m.id.name + "." + m.attribute->name;
        error(FormatErrorKind::UnknownAttribute, name);
        out += "{" + name + "}";
        return;
      }
      // The referenced pattern sees the same arguments as the pattern that refers to it.
      pattern(attr->value, args, out);
      return;
    }
    if (!msg->value) {
      error(FormatErrorKind::NoValue, m.id.name);
      out += "{" + m.id.name + "}";
      return;
    }
    pattern(*msg->value, args, out);
  }

  // A term sees only the named arguments of its own call, never the caller's.
  void term_reference(const TermReference& t, const FormatArgs*, std::string& out) {
    const Term* term = bundle_.get_term(t.id.name);
    if (!term) {
      error(FormatErrorKind::UnknownTerm, t.id.name);
      out += "{-" + t.id.name + "}";
      return;
    }
    // Stays empty but not null when the call has no named arguments, so a variable inside the term
    // is reported as unknown. Positional arguments are not read.
    FormatArgs local;
    if (t.arguments)
      for (const NamedArgument& a : t.arguments->named) {
        if (auto* s = std::get_if<StringLiteral>(&a.value))
          local.insert_or_assign(a.name.name, FormatValue::from_string(s->unescaped()));
        else
          local.insert_or_assign(a.name.name, FormatValue::from_literal(std::get<NumberLiteral>(a.value).value));
      }
    const Pattern* p = &term->value;
    if (t.attribute) {
      const Attribute* attr = find_attribute(*term, t.attribute->name);
      if (!attr) {
        std::string name = "-" + t.id.name + "." + t.attribute->name;
        // The detail drops the `-` that the marker keeps: "brand.title" in the error,
        // "{-brand.title}" in the output.
        error(FormatErrorKind::UnknownAttribute, name.substr(1));
        out += "{" + name + "}";
        return;
      }
      p = &attr->value;
    }
    pattern(*p, &local, out);
  }

  // The first variant that matches wins, so with the number 1 an earlier `[one]` is taken before a
  // later `[1]`.
  void select(const SelectExpression& sel, const FormatArgs* args, std::string& out) {
    std::optional<FormatValue> v = value(*sel.selector, args);
    const Variant* chosen = nullptr;
    const Variant* fallback = nullptr;
    for (const Variant& variant : sel.variants) {
      if (variant.is_default) fallback = &variant;
      // The loop goes on after a match or without a value, because the default may come later in
      // the list.
      if (chosen || !v) continue;
      if (auto* key = std::get_if<Identifier>(&variant.key)) {
        if (key->name == v->text || (v->kind == FormatValue::Kind::Number && key->name == plural_category(*v)))
          chosen = &variant;
      } else if (v->kind == FormatValue::Kind::Number &&
                 parse_double(std::get<NumberLiteral>(variant.key).value) == v->number) {
        // Number keys compare by value, so `[1.0]` matches an argument written as "1".
        chosen = &variant;
      }
    }
    if (!chosen) chosen = fallback;
    // After a stop this still enters the default's pattern, which ends before its first element
    // and adds nothing.
    if (chosen) pattern(chosen->value, args, out);
  }
};

std::string Bundle::format_pattern(const Pattern& pattern, const FormatArgs* args,
                                   std::vector<FormatError>& errors) const {
  std::string out;
  // A new Formatter for each call starts the cycle stack and both limits afresh. New faults are
  // added behind those already in `errors`.
  Formatter(*this, errors).pattern(pattern, args, out);
  return out;
}

}  // namespace tessoc::fluent

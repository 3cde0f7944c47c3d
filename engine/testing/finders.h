// Finders select elements of the tree for tests: by text, key, type, kind, icon or predicate.
#pragma once

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/element.h"

namespace ui {

struct Finder {
  std::string description;
  std::function<bool(Element&)> matches;
  bool skipOffstage = true;
  // Narrows to matches below (or above) the elements another finder selects.
  std::function<std::vector<Element*>(std::vector<Element*>)> refine;

  Finder hitTestable() const;  // only ones not hidden offstage (the default)
  Finder includingOffstage() const;
  Finder first() const;
  Finder last() const;
  Finder at(std::size_t index) const;
};

namespace find {

// Primitives showing exactly this text (text, rich text, field contents).
Finder text(std::string text);
Finder textContaining(std::string part);
Finder byKey(Key key);
// Widgets of the class W (a user widget or a named built-in class).
template <typename W>
Finder byType() {
  return Finder{std::string("type ") + typeid(W).name(),
                [](Element& e) {
                  const WidgetBase& w = *e.widget();
                  return typeid(w) == typeid(W);
                }};
}
// Primitives of a renderer kind ("Column", "TextField", "CircularProgressIndicator").
Finder byKind(std::string kind);
Finder icon(std::uint32_t codePoint);
// Semantics primitives naming their control with exactly this label.
Finder bySemanticsLabel(std::string label);
Finder byPredicate(std::function<bool(Element&)> predicate, std::string description = "predicate");
// Matches of `of` that sit below a match of `ancestor`.
Finder descendant(Finder ancestor, Finder of);
// Matches of `of` that sit above a match of `descendantOf`.
Finder ancestor(Finder descendantOf, Finder of);

}  // namespace find

// Every element the finder selects, in tree order.
std::vector<Element*> findAll(Element& root, const Finder& f);

}  // namespace ui

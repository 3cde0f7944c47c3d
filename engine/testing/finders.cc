/*
 * Searches the element tree in two stages: a walk from the root collects the elements that pass
 * the finder's test, then an optional refine step narrows that list. Position, descendant and
 * ancestor finders are built by wrapping the refine step already there, so they can be chained and
 * run in the order they were added.
 */
#include "engine/testing/finders.h"

#include <algorithm>

#include "engine/core/focus.h"
#include "engine/core/semantics.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {

// Visits parents before children, which gives the results their tree order. Hidden elements are
// still walked through, only not collected when the finder skips them.
void collect(Element& e, const Finder& f, bool hidden, std::vector<Element*>& out) {
  if (!(hidden && f.skipOffstage) && f.matches && f.matches(e)) out.push_back(&e);
  // Kept apart from hidden because an element that hides its children is not hidden itself; the
  // flag then holds for everything beneath it.
  bool hideBelow = hidden;
  if (auto* r = e.asRender(); r && r->renderWidget().hidesChildren()) hideBelow = true;
  e.visitChildren([&](Element& c) { collect(c, f, hideBelow, out); });
}

// Starts at the parent, so an element does not count as below itself.
bool isBelow(Element* e, Element* top) {
  for (Element* p = e->parent(); p; p = p->parent())
    if (p == top) return true;
  return false;
}

const RenderWidget* asRender(Element& e) {
  auto* r = e.asRender();
  return r ? &r->renderWidget() : nullptr;
}

}  // namespace

std::vector<Element*> findAll(Element& root, const Finder& f) {
  std::vector<Element*> out;
  collect(root, f, false, out);
  if (f.refine) out = f.refine(std::move(out));
  return out;
}

Finder Finder::hitTestable() const {
  Finder f = *this;
  f.skipOffstage = true;
  return f;
}

Finder Finder::includingOffstage() const {
  Finder f = *this;
  f.skipOffstage = false;
  return f;
}

Finder Finder::at(std::size_t index) const {
  Finder f = *this;
  auto prev = refine;
  f.description = description + " [" + std::to_string(index) + "]";
  // The earlier refine step runs first, so the index counts within its result: descendant(a,
  // b).at(1) is the second b below a.
  f.refine = [prev, index](std::vector<Element*> v) {
    if (prev) v = prev(std::move(v));
    // An index past the end selects nothing instead of failing, so exists() can simply answer
    // false.
    if (index >= v.size()) return std::vector<Element*>{};
    return std::vector<Element*>{v[index]};
  };
  return f;
}

Finder Finder::first() const {
  return at(0);
}

Finder Finder::last() const {
  Finder f = *this;
  auto prev = refine;
  f.description = description + " [last]";
  f.refine = [prev](std::vector<Element*> v) {
    if (prev) v = prev(std::move(v));
    if (v.empty()) return v;
    return std::vector<Element*>{v.back()};
  };
  return f;
}

namespace find {

Finder text(std::string t) {
  return Finder{"text \"" + t + "\"", [t](Element& e) {
                  auto* r = asRender(e);
                  return r && r->text() == t;
                }};
}

Finder textContaining(std::string part) {
  return Finder{"text containing \"" + part + "\"", [part](Element& e) {
                  auto* r = asRender(e);
                  // The test for empty text matters when part is empty too, since find() would
                  // then succeed on every primitive, even those without text.
                  return r && !r->text().empty() && r->text().find(part) != std::string::npos;
                }};
}

Finder byKey(Key key) {
  return Finder{"key " + key.describe(), [key](Element& e) { return e.widget()->key() == key; }};
}

Finder byKind(std::string kind) {
  return Finder{"kind " + kind, [kind](Element& e) {
                  auto* r = asRender(e);
                  return r && kind == r->kind();
                }};
}

Finder bySemanticsLabel(std::string label) {
  return Finder{"semantics label \"" + label + "\"", [label](Element& e) {
                  auto* r = e.asRender();
                  // Both steps can give null: the element may not be a render element, or its
                  // props may be of another type.
                  auto* s = r ? r->propsAs<SemanticsProps>() : nullptr;
                  return s && s->label == label;
                }};
}

Finder icon(std::uint32_t codePoint) {
  return Finder{"icon " + std::to_string(codePoint), [codePoint](Element& e) {
                  auto* r = e.asRender();
                  auto* p = r ? r->propsAs<IconProps>() : nullptr;
                  return p && p->icon.codePoint == codePoint;
                }};
}

Finder byPredicate(std::function<bool(Element&)> predicate, std::string description) {
  return Finder{std::move(description), std::move(predicate)};
}

Finder descendant(Finder top, Finder of) {
  Finder f = of;
  f.description = of.description + " below " + top.description;
  auto prev = of.refine;
  // The refine step of the inner finder runs before the position is checked. So descendant(a,
  // b.first()) is empty when the first b lies outside a, while descendant(a, b).first() picks the
  // first b inside it.
  f.refine = [top, prev](std::vector<Element*> v) {
    if (prev) v = prev(std::move(v));
    if (v.empty()) return v;
    // Refine receives only the matches, so the root is reached by climbing from one of them; that
    // is why an empty list returns early.
    Element* root = v.front();
    while (root->parent()) root = root->parent();
    // Uses top's own offstage setting, so a hidden top counts only if that finder includes
    // offstage elements.
    auto tops = findAll(*root, top);
    std::vector<Element*> out;
    for (Element* e : v)
      if (std::any_of(tops.begin(), tops.end(), [&](Element* t) { return isBelow(e, t); }))
        out.push_back(e);
    return out;
  };
  return f;
}

Finder ancestor(Finder below, Finder of) {
  Finder f = of;
  f.description = of.description + " above " + below.description;
  auto prev = of.refine;
  f.refine = [below, prev](std::vector<Element*> v) {
    if (prev) v = prev(std::move(v));
    if (v.empty()) return v;
    Element* root = v.front();
    while (root->parent()) root = root->parent();
    // Mirror of descendant: here the other finder's matches must lie below the candidate.
    auto lows = findAll(*root, below);
    std::vector<Element*> out;
    for (Element* e : v)
      if (std::any_of(lows.begin(), lows.end(), [&](Element* l) { return isBelow(l, e); }))
        out.push_back(e);
    return out;
  };
  return f;
}

}  // namespace find

}  // namespace ui

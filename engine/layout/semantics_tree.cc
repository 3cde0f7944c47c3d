/*
 * Turns the live element tree into a tree of semantics nodes, and runs presses, focus moves and
 * edits on the live elements by key. semanticsTreeOf makes the root and hands the topmost render
 * elements to a TreeBuilder, whose describe picks a role for a primitive while visitOwn decides
 * whether its node stays, folds into another or dissolves. Captions travel upwards through the
 * `texts` vector: while a node gathers its name, texts below it land there instead of becoming
 * labels. Focus is marked last, once the nodes exist. Keys carry an element id rather than a
 * pointer, so an action looks its element up again and fails when it is gone.
 */
#include "engine/layout/semantics_tree.h"

#include <cmath>
#include <functional>
#include <sstream>

#include "engine/core/focus.h"
#include "engine/core/overlay.h"
#include "engine/core/semantics.h"
#include "engine/layout/frame_layout.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/data_table.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace ui {

// With no default case, a compiler that checks enum switches can point out a role added without a
// name here.
const char* semanticsRoleName(SemanticsRole role) {
  switch (role) {
    case SemanticsRole::group: return "group";
    case SemanticsRole::label: return "label";
    case SemanticsRole::button: return "button";
    case SemanticsRole::checkBox: return "checkBox";
    case SemanticsRole::radio: return "radio";
    case SemanticsRole::toggle: return "toggle";
    case SemanticsRole::textField: return "textField";
    case SemanticsRole::passwordField: return "passwordField";
    case SemanticsRole::comboBox: return "comboBox";
    case SemanticsRole::list: return "list";
    case SemanticsRole::listItem: return "listItem";
    case SemanticsRole::tab: return "tab";
    case SemanticsRole::tabList: return "tabList";
    case SemanticsRole::dialog: return "dialog";
    case SemanticsRole::heading: return "heading";
    case SemanticsRole::link: return "link";
    case SemanticsRole::image: return "image";
    case SemanticsRole::menu: return "menu";
    case SemanticsRole::menuItem: return "menuItem";
    case SemanticsRole::tableRow: return "tableRow";
    case SemanticsRole::tableCell: return "tableCell";
    case SemanticsRole::slider: return "slider";
    case SemanticsRole::progressBar: return "progressBar";
  }
  return "group";
}

// Both role and name must match exactly, so an empty name finds an unnamed node of that role. The
// result points into this tree and is good only while the tree lives unchanged.
const SemanticsNode* SemanticsNode::find(SemanticsRole r, const std::string& n) const {
  if (role == r && name == n) return this;
  for (const auto& c : children)
    if (auto* found = c.find(r, n)) return found;
  return nullptr;
}

namespace {

// One bullet for each unit codePointCount reports, so the value gives away the length and none of
// the text: "secret" becomes six bullets.
std::string bullets(const std::string& text) {
  std::string out;
  for (int i = codePointCount(text); i > 0; --i) out += "\u2022";
  return out;
}

// Default stream formatting: six significant digits with no trailing zeros, so 50.0 gives "50",
// 0.25 gives "0.25" and 1234567 gives "1.23457e+06".
std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Decides three things: whether a node starts out focusable, whether it may fold into a nested
// node of its own role, and whether a Semantics may offer a press. A role not listed here counts
// as a control, so a new container role has to be added to the list.
bool isControl(SemanticsRole r) {
  switch (r) {
    case SemanticsRole::group:
    case SemanticsRole::label:
    case SemanticsRole::heading:
    case SemanticsRole::image:
    case SemanticsRole::list:
    case SemanticsRole::tabList:
    case SemanticsRole::menu:
    case SemanticsRole::dialog:
    case SemanticsRole::tableRow:
    case SemanticsRole::tableCell:
    case SemanticsRole::progressBar: return false;
    default: return true;
  }
}

// A non-null result guarantees a callable onTap, so callers use the pointer itself as the "can be
// pressed" test.
const GestureCallbacks* tapOf(const RenderElement& e) {
  const GestureCallbacks* g = e.gestures();
  return g && g->onTap ? g : nullptr;
}

// The tap of the primitive itself, else of the first one below it (a labelled gesture area).
const GestureCallbacks* tapAtOrBelow(const RenderElement& e) {
  // Depth first with the element itself tried before its children, so an outer tap wins over one
  // nested inside it.
  if (auto* g = tapOf(e)) return g;
  for (RenderElement* c : e.renderChildren())
    if (auto* g = tapAtOrBelow(*c)) return g;
  return nullptr;
}

// A gesture area around this primitive alone (a drop-down opens from one).
const GestureCallbacks* wrappingTap(const RenderElement& e) {
  RenderElement* up = e.renderParent();
  // The area must have this primitive as its only child; a tap around several things belongs to
  // none of them in particular.
  if (!up || !up->propsAs<GestureDetectorPrimitiveProps>() || up->renderChildren().size() != 1)
    return nullptr;
  return tapOf(*up);
}

// A node a primitive makes, and how it treats what lies below it.
struct Made {
  // describe fills this in without children; visitOwn hangs the children on it and then settles
  // the name.
  SemanticsNode node;
  // Texts below become its name when it has none (a button's caption).
  bool takesText = false;
  // Nothing below is seen (a Semantics that excludes its child's).
  bool hidesChildren = false;
  // Only names and states for the single node below, when there is one.
  bool annotates = false;
  // The name when no text below gives one (an icon button's tooltip).
  std::string fallbackName;
};

class TreeBuilder {
 public:
  explicit TreeBuilder(Binding& binding) : layout_(EngineLayout::of(binding)) {}

  // Adds the nodes for e and what lies below it to parent. A non-null texts means a node above is
  // collecting its caption: plain texts are pushed there. With null they become label nodes of
  // their own.
  void visit(const RenderElement& e, SemanticsNode& parent, std::vector<std::string>* texts) {
    // Skips the whole subtree, not just this primitive.
    if (auto* off = e.propsAs<OffstageProps>(); off && off->offstage) return;
    // A table's cell is whatever its row holds in that column.
    if (RenderElement* up = e.renderParent(); up && up->propsAs<DataTableRowProps>() && !texts) {
      // The cell and the node the primitive itself may make come from the same element, so the
      // part tells their keys apart: {id, -2} for the cell, {id, -1} for the primitive.
      SemanticsNode cell = base(e, SemanticsRole::tableCell, kCellPart);
      cell.focusable = false;
      std::vector<std::string> own;
      // Texts in the cell become its name while controls in it become its children. A row nested
      // deeper starts with null texts again, so its own cells come out as nodes.
      visitOwn(e, cell, &own);
      cell.name = join(own);
      parent.children.push_back(std::move(cell));
      return;
    }
    visitOwn(e, parent, texts);
  }

 private:
  void visitOwn(const RenderElement& e, SemanticsNode& parent, std::vector<std::string>* texts) {
    if (auto* text = e.propsAs<RawTextProps>()) {
      addText(e, *text, parent, texts);
      return;
    }
    if (auto* icon = e.propsAs<IconProps>()) {
      // An icon without a label is decoration and leaves no trace in the tree.
      if (icon->semanticLabel.empty()) return;
      if (texts) {
        texts->push_back(icon->semanticLabel);
        return;
      }
      SemanticsNode n = base(e, SemanticsRole::image);
      n.name = icon->semanticLabel;
      parent.children.push_back(std::move(n));
      return;
    }
    std::optional<Made> made = describe(e, parent);
    if (!made) {
      // A primitive without a role is transparent: its children attach to the same parent and feed
      // the same caption, so layout wrappers add no depth.
      visitChildren(e, parent, texts);
      return;
    }
    SemanticsNode& n = made->node;
    // A label inside a caption reads as the label.
    if (made->annotates && texts && !n.name.empty()) {
      // The label stands in for the texts it covers. The children are still visited, so controls
      // among them reach parent, but their texts go to `replaced`, which is dropped.
      texts->push_back(n.name);
      std::vector<std::string> replaced;
      visitChildren(e, parent, &replaced);
      return;
    }
    // Picks where the texts below go. A node that takes text, or a combo box, collects them in
    // `own`; an annotating group passes on the caption being gathered above it, if there is one;
    // the rest pass null, so that texts below them become label nodes.
    const bool combo = n.role == SemanticsRole::comboBox;
    std::vector<std::string> own;
    if (!made->hidesChildren)
      visitChildren(e, n, made->takesText || combo ? &own : (made->annotates ? texts : nullptr));
    // The shown choice of a combo box is its value; its label is drawn inside it too.
    if (combo) {
      // With the name "Billing" and the texts "Billing" and "Fixed price", the value becomes
      // "Fixed price" and the label is not read twice.
      std::erase(own, n.name);
      n.value = join(own);
    }
    else if (made->takesText && n.name.empty()) n.name = join(own);
    // An icon button with the tooltip "Delete" and no text is named "Delete". A button reading
    // "Save" with the tooltip "Save file" keeps its name and gets the tooltip as description;
    // equal strings add none, so nothing is repeated.
    if (n.name.empty()) n.name = made->fallbackName;
    else if (n.description.empty() && made->fallbackName != n.name)
      n.description = made->fallbackName;
    // The title stays in place as a child as well, since its name is copied rather than moved.
    if (n.role == SemanticsRole::dialog && n.name.empty() && !n.children.empty() &&
        n.children.front().role == SemanticsRole::label)
      n.name = n.children.front().name;
    if (made->annotates) {
      // The single child survives with its own key and role, so a press still reaches the real
      // control. Only fields the group has set overwrite the child's; an empty one leaves what the
      // child had. A group labelled "Close" around an icon button thus yields one button named
      // "Close".
      if (n.children.size() == 1) {
        SemanticsNode child = std::move(n.children.front());
        if (!n.name.empty()) child.name = n.name;
        if (!n.description.empty()) child.description = n.description;
        if (!n.value.empty()) child.value = n.value;
        if (n.checked) child.checked = n.checked;
        if (n.expanded) child.expanded = n.expanded;
        parent.children.push_back(std::move(child));
        return;
      }
      // A group with nothing to say and no single child dissolves, its children moving up in
      // order. A named one falls through and stays as a box around them.
      if (n.name.empty() && n.description.empty()) {
        for (auto& c : n.children) parent.children.push_back(std::move(c));
        return;
      }
    }
    // One control inside another of its kind is one thing (a labelled button around a button;
    // a list row around a tile): the inner one keeps its states, the outer its names.
    if (n.children.size() == 1 && n.children.front().role == n.role && isControl(n.role)) {
      SemanticsNode inner = std::move(n.children.front());
      if (!n.name.empty()) inner.name = n.name;
      if (!n.description.empty()) inner.description = n.description;
      inner.pressable = inner.pressable || n.pressable;
      inner.selected = inner.selected || n.selected;
      if (!inner.expanded) inner.expanded = n.expanded;
      parent.children.push_back(std::move(inner));
      return;
    }
    parent.children.push_back(std::move(n));
  }

  // Empty texts are skipped so they leave no doubled spaces: "Notifications", "" and "Daily" give
  // "Notifications Daily".
  static std::string join(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) {
      if (t.empty()) continue;
      if (!out.empty()) out += ' ';
      out += t;
    }
    return out;
  }

  // Shared start of the nodes made for an element: key, role, rectangle and the focusable default
  // for the role, which describe may override afterwards. The rectangle stays empty without a
  // layout, or while the box has no size yet.
  SemanticsNode base(const RenderElement& e, SemanticsRole role, int part = -1) const {
    SemanticsNode n;
    n.key = {e.id(), part};
    n.role = role;
    if (layout_)
      if (RenderBox* box = layout_->boxOf(e); box && box->hasSize()) n.rect = box->globalRect();
    n.focusable = isControl(role);
    return n;
  }

  void visitChildren(const RenderElement& e, SemanticsNode& parent,
                     std::vector<std::string>* texts) {
    auto* pages = e.propsAs<PageViewPrimitiveProps>();
    RenderBox* view = pages && layout_ ? layout_->boxOf(e) : nullptr;
    for (RenderElement* c : e.renderChildren()) {
      // Pages scrolled out of their view are not there for a reader.
      if (view) {
        RenderBox* page = layout_->boxOf(*c);
        // A page that has not been laid out has no rectangle to compare, so it is kept rather than
        // skipped.
        if (page && page->hasSize()) {
          Rect r = page->globalRect(), v = view->globalRect();
          // The comparisons are strict, so a page that only touches the edge is out: with a view
          // from 0 to 800, a neighbour starting at 800 fails 800 < 800 and is skipped.
          bool overlaps = r.left < v.left + v.width && v.left < r.left + r.width &&
                          r.top < v.top + v.height && v.top < r.top + r.height;
          if (!overlaps) continue;
        }
      }
      visit(*c, parent, texts);
    }
  }

  void addText(const RenderElement& e, const RawTextProps& p, SemanticsNode& parent,
               std::vector<std::string>* texts) {
    // A caption takes the text whole, so its spans make no link nodes here. An empty text may be
    // pushed too; join drops it.
    if (texts) {
      texts->push_back(p.text);
      return;
    }
    if (p.text.empty()) return;
    SemanticsNode n = base(e, SemanticsRole::label);
    n.name = p.text;
    for (std::size_t i = 0; i < p.spans.size(); ++i) {
      if (!p.spans[i].onTap) continue;
      // The part is the index among all spans, tappable or not, because semanticsPress indexes the
      // same list with it. In "Read the " + "terms" the link has part 1. Its rectangle is that of
      // the whole text.
      SemanticsNode link = base(e, SemanticsRole::link, int(i));
      link.name = p.spans[i].text;
      link.pressable = true;
      n.children.push_back(std::move(link));
    }
    parent.children.push_back(std::move(n));
  }

  // The first props that match decide the role, so the order of the tests is part of the result.
  // An empty return makes the primitive transparent. The parent passed in is the nearest node made
  // so far, not the render parent, so wrappers without a role between a menu and its rows do not
  // matter.
  std::optional<Made> describe(const RenderElement& e, const SemanticsNode& parent) const {
    Made m;
    // Replaces the node but leaves the flags of m alone. Only a tap on the element itself counts
    // here; branches that look further set pressable again afterwards.
    auto make = [&](SemanticsRole role) -> Made& {
      m.node = base(e, role);
      m.node.pressable = tapOf(e) != nullptr;
      return m;
    };
    if (auto* s = e.propsAs<SemanticsProps>()) {
      // The first property set wins, so a button that also has a checked state is a button, with
      // that state kept on the node. With none of them set, the Semantics only annotates what is
      // below it.
      SemanticsRole role = s->button   ? SemanticsRole::button
                           : s->checked ? SemanticsRole::checkBox
                           : s->header  ? SemanticsRole::heading
                           : s->image   ? SemanticsRole::image
                                        : SemanticsRole::group;
      make(role);
      m.node.name = s->label;
      m.node.description = s->hint;
      m.node.value = s->value;
      m.node.checked = s->checked;
      m.node.expanded = s->expanded;
      m.hidesChildren = s->excludeSemantics;
      m.takesText = role != SemanticsRole::group;
      m.annotates = role == SemanticsRole::group;
      // The tap usually sits on a gesture area below the Semantics, so the search goes down, just
      // as semanticsPress does. Headings, images and groups offer no press from here.
      m.node.pressable = isControl(role) && tapAtOrBelow(e);
      return m;
    }
    if (auto* b = e.propsAs<ButtonProps>()) {
      make(SemanticsRole::button).takesText = true;
      m.node.enabled = b->enabled;
      m.fallbackName = b->tooltip;
      return m;
    }
    if (auto* t = e.propsAs<ToggleProps>()) {
      using Type = ToggleProps::Type;
      make(t->type == Type::radio     ? SemanticsRole::radio
           : t->type == Type::switch_ ? SemanticsRole::toggle
                                      : SemanticsRole::checkBox);
      m.node.enabled = t->enabled;
      // A toggle with no value at all is reported as unchecked.
      m.node.checked = t->value.value_or(false);
      return m;
    }
    if (auto* f = e.propsAs<EditableTextProps>()) {
      make(f->obscureText ? SemanticsRole::passwordField : SemanticsRole::textField);
      // Texts drawn inside the field are swallowed here instead of showing up as labels beside it.
      // They serve as its name only when the decoration has neither label nor hint.
      m.takesText = true;
      m.node.name = !f->decoration.labelText.empty() ? f->decoration.labelText
                                                      : f->decoration.hintText;
      // An error takes the place of the helper text for as long as it is set.
      m.node.description = f->decoration.errorText.value_or(f->decoration.helperText);
      m.node.value = f->obscureText ? bullets(f->text) : f->text;
      m.node.obscured = f->obscureText;
      m.node.enabled = f->enabled;
      // Has to agree with inputOf, which applies the same three conditions before an edit or a
      // focus request goes through.
      m.node.editable = f->enabled && !f->readOnly && f->client;
      m.node.multiline = f->maxLines != 1;
      m.node.selection = f->selection;
      m.node.focused = f->focused;
      // A read-only field with a tap opens something (a picker); an editable one just edits.
      m.node.pressable = f->readOnly && f->gestures.onTap;
      return m;
    }
    if (auto* d = e.propsAs<DropdownProps>()) {
      make(SemanticsRole::comboBox);
      // Both places are checked because semanticsPress also falls back to the wrapping area.
      m.node.pressable = m.node.pressable || wrappingTap(e);
      m.node.name = d->decoration.labelText;
      m.node.enabled = bool(d->onChanged);
      return m;
    }
    if (auto* c = e.propsAs<ChipPrimitiveProps>()) {
      make(SemanticsRole::button).takesText = true;
      m.node.enabled = c->enabled;
      m.node.selected = c->selected;
      return m;
    }
    if (auto* tile = e.propsAs<ListTilePrimitiveProps>()) {
      make(SemanticsRole::listItem).takesText = true;
      m.node.enabled = tile->enabled;
      m.node.selected = tile->selected;
      // A tile without a tap is just a row to read, so it takes no focus.
      m.node.focusable = m.node.pressable;
      return m;
    }
    if (auto* item = e.propsAs<ListItemProps>()) {
      // A separator makes no list item of its own.
      if (item->separator) return std::nullopt;
      make(SemanticsRole::listItem).takesText = true;
      m.node.focusable = false;
      return m;
    }
    if (e.propsAs<ListViewProps>()) {
      make(SemanticsRole::list);
      return m;
    }
    if (e.propsAs<TabBarPrimitiveProps>()) {
      make(SemanticsRole::tabList);
      return m;
    }
    if (RenderElement* up = e.renderParent()) {
      if (auto* bar = up->propsAs<TabBarPrimitiveProps>()) {
        make(SemanticsRole::tab).takesText = true;
        auto tabs = up->renderChildren();
        for (std::size_t i = 0; i < tabs.size(); ++i)
          if (tabs[i] == &e) m.node.selected = int(i) == bar->index;
        return m;
      }
    }
    if (e.propsAs<DataTableRowProps>()) {
      make(SemanticsRole::tableRow);
      return m;
    }
    if (e.propsAs<AlertDialogPrimitiveProps>()) {
      make(SemanticsRole::dialog);
      // Clears what make found, so a tap carried by the dialog itself is not offered as an action.
      m.node.pressable = false;
      return m;
    }
    if (e.propsAs<PopupMenuProps>()) {
      make(SemanticsRole::menu);
      return m;
    }
    // The bar as one box around its message: it lies over what is under it and takes its presses.
    if (e.propsAs<SnackBarPrimitiveProps>()) {
      make(SemanticsRole::group);
      return m;
    }
    // A menu's rows are its items, greyed out when they cannot be chosen.
    if (auto* row = e.propsAs<GestureDetectorPrimitiveProps>();
        row && parent.role == SemanticsRole::menu) {
      make(SemanticsRole::menuItem).takesText = true;
      m.node.enabled = bool(row->gestures.onTap);
      return m;
    }
    if (auto* well = e.propsAs<InkWellPrimitiveProps>(); well && well->clickable && tapOf(e)) {
      make(parent.role == SemanticsRole::menu ? SemanticsRole::menuItem : SemanticsRole::button)
          .takesText = true;
      return m;
    }
    if (auto* s = e.propsAs<SliderProps>()) {
      make(SemanticsRole::slider);
      m.node.name = s->label;
      m.node.value = number(s->value);
      m.node.enabled = bool(s->onChanged);
      return m;
    }
    if (auto* p = e.propsAs<ProgressProps>()) {
      make(SemanticsRole::progressBar);
      // Rounded to whole percent: 0.456 gives "46 %". Progress without a value leaves the node's
      // value empty.
      if (p->value) m.node.value = number(std::round(*p->value * 100)) + " %";
      return m;
    }
    if (e.propsAs<ImageProps>()) {
      make(SemanticsRole::image);
      return m;
    }
    return std::nullopt;
  }

  // May be null; base and visitChildren test it, and without it rectangles stay empty and no page
  // is skipped.
  EngineLayout* layout_;
};

// The node made by the first primitive at or below e, else by the nearest above it.
void markFocused(SemanticsNode& root, const Element& focused) {
  // Ids in order of preference: `below` starts with the focused element and goes down depth first,
  // `above` starts with its nearest ancestor and goes up.
  std::vector<std::uint64_t> below, above;
  std::function<void(const Element&)> down = [&](const Element& e) {
    if (auto* r = e.asRender()) below.push_back(r->id());
    e.visitChildren([&](Element& c) { down(c); });
  };
  down(focused);
  for (const Element* e = focused.parent(); e; e = e->parent())
    if (auto* r = e->asRender()) above.push_back(r->id());
  std::function<SemanticsNode*(SemanticsNode&, std::uint64_t)> byId =
      [&](SemanticsNode& n, std::uint64_t id) -> SemanticsNode* {
    // Parts from 0 up are links within a text and cannot stand for the element itself.
    if (n.key.element == id && n.key.part < 0) return &n;
    for (auto& c : n.children)
      if (auto* f = byId(c, id)) return f;
    return nullptr;
  };
  for (const auto* ids : {&below, &above})
    for (std::uint64_t id : *ids)
      if (SemanticsNode* n = byId(root, id); n && n != &root && n->focusable) {
        n->focused = true;
        return;
      }
}

RenderElement* elementOf(Binding& binding, const SemanticsKey& key) {
  return binding.buildOwner().renderById(key.element);
}

// Null when the element is gone, is not a field, is disabled or read-only, or has no client. Focus
// and edit both go through here, so they refuse the same fields.
TextInputClient* inputOf(Binding& binding, const SemanticsKey& key) {
  RenderElement* e = elementOf(binding, key);
  auto* f = e ? e->propsAs<EditableTextProps>() : nullptr;
  return f && f->enabled && !f->readOnly ? f->client : nullptr;
}

}  // namespace

SemanticsNode semanticsTreeOf(Binding& binding) {
  SemanticsNode root;
  Element* top = binding.rootElement();
  // Without a root element the result is a bare group with an empty rectangle and no children.
  if (!top) return root;
  root.key = {0, -1};
  root.rect = {0, 0, binding.metrics().size.width, binding.metrics().size.height};
  TreeBuilder builder(binding);
  // Goes down through elements that render nothing to the first render element on each branch.
  // From there the builder follows render children alone, so descending further here would add the
  // same nodes twice.
  std::function<void(Element&)> tops = [&](Element& e) {
    if (auto* r = e.asRender()) {
      builder.visit(*r, root, nullptr);
      return;
    }
    e.visitChildren(tops);
  };
  tops(*top);
  // A field knows it has the focus itself; anything else takes it from the focus tree.
  bool fieldFocused = false;
  std::function<void(const SemanticsNode&)> scan = [&](const SemanticsNode& n) {
    fieldFocused = fieldFocused || n.focused;
    for (const auto& c : n.children) scan(c);
  };
  // Has to run before the focus tree is consulted: markFocused would otherwise mark a second node
  // beside the field.
  scan(root);
  FocusNode* focus = binding.focusManager().primaryFocus();
  // A scope holding the focus stands for none of its nodes.
  if (!fieldFocused && focus && !focus->isScope() && focus->context())
    markFocused(root, focus->context()->element());
  return root;
}

// Works on the tree as it is now, not as it was when the key was handed out, so what the press
// depends on is looked up and tested again.
bool semanticsPress(Binding& binding, const SemanticsKey& key) {
  RenderElement* e = elementOf(binding, key);
  if (!e) return false;
  if (key.part >= 0) {
    auto* text = e->propsAs<RawTextProps>();
    // The text may have been rebuilt with fewer or other spans since the key was made, so the
    // index and the tap are tested before use.
    if (!text || key.part >= int(text->spans.size()) || !text->spans[key.part].onTap) return false;
    auto tap = text->spans[key.part].onTap;
    tap();
    return true;
  }
  // Tested before the search for a tap, which looks below the element too and does not ask whether
  // the control is enabled.
  if (auto* b = e->propsAs<ButtonProps>(); b && !b->enabled) return false;
  if (auto* t = e->propsAs<ToggleProps>(); t && !t->enabled) return false;
  // Own tap first, then those below, then the wrapping area, which is how a drop-down opens.
  const GestureCallbacks* g = tapAtOrBelow(*e);
  if (!g) g = wrappingTap(*e);
  if (!g) return false;
  // The callback may rebuild the tree that holds it.
  auto tap = g->onTap;
  tap();
  return true;
}

bool semanticsFocus(Binding& binding, const SemanticsKey& key) {
  TextInputClient* input = inputOf(binding, key);
  if (!input) return false;
  input->requestFocus();
  return true;
}

// True means the value was handed to the field's client, not that it was kept as given; "12ab3"
// sent to a digits-only field ends up as "123".
bool semanticsEdit(Binding& binding, const SemanticsKey& key, const TextEditingValue& value) {
  TextInputClient* input = inputOf(binding, key);
  if (!input) return false;
  input->userEditedValue(value);
  return true;
}

// Does not go through inputOf, so disabled and read-only fields can be read as well.
std::optional<TextEditingValue> semanticsTextOf(Binding& binding, const SemanticsKey& key) {
  RenderElement* e = elementOf(binding, key);
  auto* f = e ? e->propsAs<EditableTextProps>() : nullptr;
  if (!f) return std::nullopt;
  // The client's value comes first because it can be newer than the text the field was last built
  // with.
  if (f->client) return f->client->currentValue();
  return TextEditingValue{f->text, f->selection};
}

}  // namespace ui

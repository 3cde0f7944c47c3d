/*
 * Shows the widget tree to assistive technology as ATK objects below the accessible of a GTK
 * drawing area. Each sync takes a fresh semantics tree, matches its nodes by key to the objects of
 * the sync before, updates those and signals what changed. Structure, states and extents are
 * answered from that copy, while text queries and edits, presses and focus requests go through the
 * binding to the live widgets. The binding has to be attached to the surface before GTK creates
 * its accessible, and detached before the binding goes away. Objects may outlive their nodes
 * because clients hold references, so a null tree pointer marks the dead ones.
 */
#include "engine/render_gtk/accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/clipboard.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/semantics_tree.h"

namespace ui::render_gtk {
namespace {

class AccessibleTree;

// What an accessible object knows of its node between frames.
struct NodeData {
  // The last synced state: the next sync compares against it, and it answers queries that do not
  // need the live widget.
  SemanticsNode node;  // without its children
  // Borrowed pointers: the references are held by the tree's map, so this list is cleared whenever
  // the node or the tree goes.
  std::vector<AtkObject*> children;
  // One bit for each AtkStateType, at the position of its enum value.
  std::uint64_t states = 0;
  AccessibleTree* tree = nullptr;  // null once the node is gone
};

}  // namespace
}  // namespace ui::render_gtk

// GObject types, C style: the node, the text node, the surface and the surface's accessible.
extern "C" {

// The parent struct has to come first, as GObject casts between the two by address. The text and
// readout types embed this struct first in turn, so dataOf() works on all three.
typedef struct {
  AtkObject parent;
  ui::render_gtk::NodeData* data;
} UiAccNode;
typedef struct {
  AtkObjectClass parent;
} UiAccNodeClass;

typedef struct {
  UiAccNode parent;
} UiAccText;
typedef struct {
  UiAccNodeClass parent;
} UiAccTextClass;

typedef struct {
  UiAccNode parent;
} UiAccReadout;
typedef struct {
  UiAccNodeClass parent;
} UiAccReadoutClass;

// Owns the tree, which is null when no binding was attached or after the surface was detached. The
// surface widget keeps a second pointer to the same tree under kTreeKey, so both have to be
// cleared together.
typedef struct {
  GtkWidgetAccessible parent;
  ui::render_gtk::AccessibleTree* tree;
} UiSurfaceAccessible;
typedef struct {
  GtkWidgetAccessibleClass parent;
} UiSurfaceAccessibleClass;

typedef struct {
  GtkDrawingArea parent;
} UiPaintedSurface;
typedef struct {
  GtkDrawingAreaClass parent;
} UiPaintedSurfaceClass;

GType ui_acc_node_get_type();
GType ui_acc_text_get_type();
GType ui_acc_readout_get_type();
GType ui_surface_accessible_get_type();
GType ui_painted_surface_get_type();
}

namespace ui::render_gtk {
namespace {

// Keys of the data attached to the surface widget: the binding, set when the surface is made, and
// the tree, set once an accessible exists. Neither pointer is owned by the widget, so nothing is
// freed when they are cleared.
constexpr const char* kBindingKey = "ui-binding";
constexpr const char* kTreeKey = "ui-accessible-tree";

// The cast is unchecked: the object must be a UiAccNode or one of its subtypes. The surface's
// accessible is not one, so callers that may meet it test the type first.
NodeData* dataOf(gpointer object) { return reinterpret_cast<UiAccNode*>(object)->data; }

bool takesText(SemanticsRole r) {
  return r == SemanticsRole::textField || r == SemanticsRole::passwordField;
}

// A combo box reads out its chosen value as text, as a field does, but takes no edits.
bool readsOut(SemanticsRole r) { return r == SemanticsRole::comboBox; }

// The ATK interfaces of an object are fixed by its GType, so a role that needs other interfaces
// needs another object. A field gets text and editable text, a combo box text alone, and the rest
// neither.
GType objectTypeFor(SemanticsRole r) {
  return takesText(r) ? ui_acc_text_get_type()
         : readsOut(r) ? ui_acc_readout_get_type()
                       : ui_acc_node_get_type();
}

// The switch has no default, which lets compilers warn about a role without a case; a value
// outside the enum ends as a panel.
AtkRole atkRole(const SemanticsNode& n) {
  switch (n.role) {
    case SemanticsRole::group: return ATK_ROLE_PANEL;
    case SemanticsRole::label: return ATK_ROLE_LABEL;
    case SemanticsRole::button: return ATK_ROLE_PUSH_BUTTON;
    case SemanticsRole::checkBox: return ATK_ROLE_CHECK_BOX;
    case SemanticsRole::radio: return ATK_ROLE_RADIO_BUTTON;
    case SemanticsRole::toggle: return ATK_ROLE_TOGGLE_BUTTON;
    case SemanticsRole::textField: return ATK_ROLE_TEXT;
    case SemanticsRole::passwordField: return ATK_ROLE_PASSWORD_TEXT;
    case SemanticsRole::comboBox: return ATK_ROLE_COMBO_BOX;
    case SemanticsRole::list: return ATK_ROLE_LIST;
    case SemanticsRole::listItem: return ATK_ROLE_LIST_ITEM;
    case SemanticsRole::tab: return ATK_ROLE_PAGE_TAB;
    case SemanticsRole::tabList: return ATK_ROLE_PAGE_TAB_LIST;
    case SemanticsRole::dialog: return ATK_ROLE_DIALOG;
    case SemanticsRole::heading: return ATK_ROLE_HEADING;
    case SemanticsRole::link: return ATK_ROLE_LINK;
    case SemanticsRole::image: return ATK_ROLE_IMAGE;
    case SemanticsRole::menu: return ATK_ROLE_MENU;
    case SemanticsRole::menuItem: return ATK_ROLE_MENU_ITEM;
    case SemanticsRole::tableRow: return ATK_ROLE_TABLE_ROW;
    case SemanticsRole::tableCell: return ATK_ROLE_TABLE_CELL;
    case SemanticsRole::slider: return ATK_ROLE_SLIDER;
    case SemanticsRole::progressBar: return ATK_ROLE_PROGRESS_BAR;
  }
  return ATK_ROLE_PANEL;
}

// Valid for states below 64 only, which is why the loops over states stop there too.
std::uint64_t bit(AtkStateType s) { return std::uint64_t(1) << unsigned(s); }

// Builds the whole mask anew, so that comparing two masks shows what changed. Optional properties
// add two levels: an unset checked gives neither state, false gives CHECKABLE alone, and true
// gives CHECKABLE and CHECKED. The same holds for expanded.
std::uint64_t statesOf(const SemanticsNode& n) {
  std::uint64_t s = bit(ATK_STATE_VISIBLE) | bit(ATK_STATE_SHOWING);
  if (n.enabled) s |= bit(ATK_STATE_ENABLED) | bit(ATK_STATE_SENSITIVE);
  // A disabled node does not count as focusable, whatever the widget says.
  if (n.focusable && n.enabled) s |= bit(ATK_STATE_FOCUSABLE);
  if (n.focused) s |= bit(ATK_STATE_FOCUSED);
  if (n.checked) {
    s |= bit(ATK_STATE_CHECKABLE);
    if (*n.checked) s |= bit(ATK_STATE_CHECKED);
  }
  if (n.selected) s |= bit(ATK_STATE_SELECTED);
  if (n.role == SemanticsRole::tab || n.role == SemanticsRole::listItem)
    s |= bit(ATK_STATE_SELECTABLE);
  if (n.expanded) {
    s |= bit(ATK_STATE_EXPANDABLE);
    if (*n.expanded) s |= bit(ATK_STATE_EXPANDED);
  }
  if (takesText(n.role)) {
    if (n.editable) s |= bit(ATK_STATE_EDITABLE);
    else s |= bit(ATK_STATE_READ_ONLY);
    s |= bit(n.multiline ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
  }
  return s;
}

// Element 2 with part 3 hashes 2 * 1031 + 4 = 2066. Different keys may share a hash; the map tells
// them apart by comparing the keys themselves.
struct KeyHash {
  std::size_t operator()(const SemanticsKey& k) const {
    return std::hash<std::uint64_t>()(k.element * 1031 + std::uint64_t(k.part + 1));
  }
};

// Offsets in code points over UTF-8 text.
std::string slice(const std::string& text, int start, int end) {
  // A negative end, or one past the text, means the end of the text, and start is then held
  // between 0 and end. So "héllo" from 1 to 2 gives "é", two bytes, and a start beyond the end
  // gives an empty string.
  glong count = g_utf8_strlen(text.c_str(), -1);
  if (end < 0 || end > count) end = int(count);
  start = std::clamp(start, 0, end);
  const char* from = g_utf8_offset_to_pointer(text.c_str(), start);
  const char* to = g_utf8_offset_to_pointer(text.c_str(), end);
  return std::string(from, to);
}

// Keeps the ATK objects of one surface in step with its semantics tree. It owns one reference to
// each object in its map and borrows the root, the surface and the binding, none of which may go
// away before it.
class AccessibleTree {
 public:
  AccessibleTree(AtkObject* root, GtkWidget* surface, Binding& binding)
      : root_(root), surface_(surface), binding_(binding) {}
  ~AccessibleTree() {
    // The pending source holds a bare pointer to this tree and would otherwise run on freed
    // memory.
    if (idle_) g_source_remove(idle_);
    for (auto& [key, object] : objects_) {
      // Clients may still hold the object after this reference is dropped; with no tree it answers
      // as defunct, and its cleared child list cannot lead to freed objects.
      dataOf(object)->tree = nullptr;
      dataOf(object)->children.clear();
      g_object_unref(object);
    }
  }

  Binding& binding() { return binding_; }
  AtkObject* root() { return root_; }
  // The first query builds the tree at once, as no frame may have asked for a sync yet. Later
  // calls return the last synced state, even when a newer sync is waiting.
  const std::vector<AtkObject*>& top() {
    if (!synced_) sync();
    return top_;
  }

  // After the frame is painted (redraws come first), once for frames in a row, and at most ten
  // times a second: while an animation runs, its frames do not each pay for a new tree.
  void syncSoon() {
    if (idle_) return;
    // If the last sync was 30 ms ago, the timer is set to 70 + 1 ms; the extra one makes up for
    // the division rounding down. Before the first sync lastSync_ is 0, which normally makes the
    // gap long past.
    const gint64 since = g_get_monotonic_time() - lastSync_;
    constexpr gint64 kGap = 100'000;  // µs
    if (since >= kGap)
      idle_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, onIdle, this, nullptr);
    else
      idle_ = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, guint((kGap - since) / 1000) + 1, onIdle,
                                 this, nullptr);
  }

  // Places the new tree first, then signals changes at the top, then retires objects whose keys
  // are gone. Removal signals carry the removed objects, so these must still be alive when the
  // signals go out.
  void sync() {
    synced_ = true;
    lastSync_ = g_get_monotonic_time();
    SemanticsNode tree = semanticsTreeOf(binding_);
    // place() moves each object it can reuse out of objects_ and into this map, which becomes
    // objects_ at the end.
    std::unordered_map<SemanticsKey, AtkObject*, KeyHash> kept;
    std::vector<AtkObject*> top;
    for (const auto& c : tree.children) top.push_back(place(c, root_, kept));
    replaceChildren(root_, top_, std::move(top));
    for (auto& [key, object] : objects_) {
      if (kept.count(key)) continue;
      // Gone: whoever still holds it hears it is dead.
      dataOf(object)->tree = nullptr;
      // The references to these children may be dropped in this same loop, and a client can still
      // ask this object about them.
      dataOf(object)->children.clear();
      atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
      g_object_unref(object);
    }
    objects_ = std::move(kept);
    // A node that comes with the focus (a dialog's first field) says so once it is in place.
    if (freshFocus_) atk_object_notify_state_change(freshFocus_, ATK_STATE_FOCUSED, TRUE);
    // Borrowed for the length of one sync only; left set, it would announce the same focus again
    // next time.
    freshFocus_ = nullptr;
  }

  // Rects are in the surface's coordinates; these are the surface's origin in others.
  void origin(AtkCoordType coords, int& x, int& y) {
    // Stays at 0, 0 for the parent coordinate type, and for the screen type while the surface has
    // no GDK window yet.
    x = y = 0;
    GdkWindow* window = gtk_widget_get_window(surface_);
    if (coords == ATK_XY_SCREEN && window) {
      gdk_window_get_origin(window, &x, &y);
    } else if (coords == ATK_XY_WINDOW) {
      GtkWidget* top = gtk_widget_get_toplevel(surface_);
      gtk_widget_translate_coordinates(surface_, top, 0, 0, &x, &y);
    }
  }

 private:
  // Puts a node and, by recursion, its subtree in place and returns its object. An object is
  // reused when the key matches and the role needs the same GType, so a client keeps its object
  // across frames while a button turns into a link, for example.
  AtkObject* place(const SemanticsNode& n, AtkObject* parent,
                   std::unordered_map<SemanticsKey, AtkObject*, KeyHash>& kept) {
    AtkObject* object = nullptr;
    auto it = objects_.find(n.key);
    if (it != objects_.end() &&
        objectTypeFor(dataOf(it->second)->node.role) == objectTypeFor(n.role)) {
      object = it->second;
      objects_.erase(it);
    }
    // A node that turns into a field (or back) gets an object of the other type; the old one
    // stays behind with the gone.
    const bool fresh = !object;
    if (fresh) {
      // The reference that g_object_new returns is the one the map holds; it is dropped when the
      // node goes or the tree is destroyed.
      object = ATK_OBJECT(g_object_new(objectTypeFor(n.role), nullptr));
      dataOf(object)->tree = this;
    }
    kept.emplace(n.key, object);
    NodeData& d = *dataOf(object);
    if (atk_object_get_parent(object) != parent) atk_object_set_parent(object, parent);
    update(object, d, n, fresh);
    // A fresh object takes its children without signals, as its own arrival is what a parent
    // already known to clients announces. A reused one reports just the differences.
    std::vector<AtkObject*> children;
    for (const auto& c : n.children) children.push_back(place(c, object, kept));
    if (fresh)
      d.children = std::move(children);
    else
      replaceChildren(object, d.children, std::move(children));
    return object;
  }

  // Copies the node's new state into the object and signals the differences. For a fresh object
  // there is nothing to compare with, so name, description and role are set unconditionally and
  // state and text signals are left out.
  void update(AtkObject* object, NodeData& d, const SemanticsNode& n, bool fresh) {
    // Moved out before being overwritten, as the comparisons below and textChanged() need the
    // former values.
    SemanticsNode old = std::move(d.node);
    d.node = n;
    d.node.children.clear();
    if (fresh || old.role != n.role) atk_object_set_role(object, atkRole(n));
    if (fresh || old.name != n.name) atk_object_set_name(object, n.name.c_str());
    if (fresh || old.description != n.description)
      atk_object_set_description(object, n.description.c_str());
    std::uint64_t states = statesOf(n);
    // Only remembered here, because the object is not yet in its parent's child list; sync()
    // announces the focus once the tree is complete.
    if (fresh && (states & bit(ATK_STATE_FOCUSED))) freshFocus_ = object;
    if (!fresh) {
      // The XOR leaves just the bits that differ, so a box that becomes checked sends one signal,
      // for CHECKED, with the new value.
      std::uint64_t changed = states ^ d.states;
      for (int s = 0; s < ATK_STATE_LAST_DEFINED && s < 64; ++s)
        if (changed & (std::uint64_t(1) << s))
          atk_object_notify_state_change(object, AtkStateType(s), (states >> s) & 1);
      if (takesText(n.role) || readsOut(n.role)) textChanged(object, old, n);
    }
    d.states = states;
  }

  // The smallest removal and insertion that turn the old text into the new one.
  static void textChanged(AtkObject* object, const SemanticsNode& old, const SemanticsNode& now) {
    // Counts the equal code points at the front and then at the back; what lies between was
    // replaced. From "cat" to "cart" the prefix is 2 and the suffix 1, so nothing is removed and
    // "r" is inserted at 2.
    if (old.value != now.value) {
      const std::string& a = old.value;
      const std::string& b = now.value;
      glong lenA = g_utf8_strlen(a.c_str(), -1), lenB = g_utf8_strlen(b.c_str(), -1);
      glong prefix = 0;
      const char *pa = a.c_str(), *pb = b.c_str();
      while (prefix < lenA && prefix < lenB && g_utf8_get_char(pa) == g_utf8_get_char(pb)) {
        pa = g_utf8_next_char(pa);
        pb = g_utf8_next_char(pb);
        ++prefix;
      }
      glong suffix = 0;
      // The suffix may not run into the prefix, or repeated letters would be counted twice: from
      // "aa" to "aaa" the prefix is 2, the suffix has to stay 0, and one "a" is inserted at 2.
      while (suffix < lenA - prefix && suffix < lenB - prefix &&
             g_utf8_get_char(g_utf8_offset_to_pointer(a.c_str(), lenA - suffix - 1)) ==
                 g_utf8_get_char(g_utf8_offset_to_pointer(b.c_str(), lenB - suffix - 1)))
        ++suffix;
      int removed = int(lenA - prefix - suffix), inserted = int(lenB - prefix - suffix);
      // The removal goes first. Both signals use the prefix as their position, so the insertion's
      // offset is right for the text that the removal leaves.
      if (removed > 0) {
        std::string gone = slice(a, int(prefix), int(prefix) + removed);
        g_signal_emit_by_name(object, "text-remove", int(prefix), removed, gone.c_str());
      }
      if (inserted > 0) {
        std::string added = slice(b, int(prefix), int(prefix) + inserted);
        g_signal_emit_by_name(object, "text-insert", int(prefix), inserted, added.c_str());
      }
    }
    // Sent after the text signals, since the new offsets refer to the new text.
    if (old.selection != now.selection) {
      if (old.selection.extentOffset != now.selection.extentOffset)
        g_signal_emit_by_name(object, "text-caret-moved", now.selection.extentOffset);
      if (!old.selection.isCollapsed() || !now.selection.isCollapsed())
        g_signal_emit_by_name(object, "text-selection-changed");
    }
  }

  // The first list must be the one that child queries read, as it is replaced before any signal: a
  // client that asks back from its handler then sees the new children. From [A, B, C] to [A, D]
  // this signals C removed at 2, B removed at 1 and D added at 1.
  static void replaceChildren(AtkObject* parent, std::vector<AtkObject*>& old,
                              std::vector<AtkObject*> now) {
    if (old == now) return;
    std::vector<AtkObject*> before = std::move(old);
    old = std::move(now);
    // Runs backwards so that a removal does not shift the indexes of the removals still to come.
    for (int i = int(before.size()) - 1; i >= 0; --i)
      if (std::find(old.begin(), old.end(), before[i]) == old.end())
        g_signal_emit_by_name(parent, "children-changed::remove", i, before[i]);
    for (std::size_t i = 0; i < old.size(); ++i)
      if (std::find(before.begin(), before.end(), old[i]) == before.end())
        g_signal_emit_by_name(parent, "children-changed::add", int(i), old[i]);
  }

  static gboolean onIdle(gpointer self) {
    auto* tree = static_cast<AccessibleTree*>(self);
    // Returning G_SOURCE_REMOVE destroys the source, so its id is forgotten first; otherwise
    // syncSoon() would schedule nothing more and the destructor would remove a source that no
    // longer exists.
    tree->idle_ = 0;
    tree->sync();
    return G_SOURCE_REMOVE;
  }

  AtkObject* root_;
  GtkWidget* surface_;
  Binding& binding_;
  // False until the first sync, which lets top() build the tree on demand.
  bool synced_ = false;
  guint idle_ = 0;
  // Monotonic time in microseconds, so changes to the wall clock do not disturb the spacing of
  // syncs.
  gint64 lastSync_ = 0;
  AtkObject* freshFocus_ = nullptr;
  std::unordered_map<SemanticsKey, AtkObject*, KeyHash> objects_;  // holds a reference each
  // Borrowed, like the child lists of the nodes: the references are in objects_.
  std::vector<AtkObject*> top_;
};

// --- nodes -------------------------------------------------------------------------------


gint nodeChildCount(AtkObject* object) { return gint(dataOf(object)->children.size()); }

// The caller receives a reference of its own and has to drop it. An index out of range gives null.
AtkObject* nodeChild(AtkObject* object, gint i) {
  auto& kids = dataOf(object)->children;
  if (i < 0 || i >= gint(kids.size())) return nullptr;
  return ATK_OBJECT(g_object_ref(kids[std::size_t(i)]));
}

gint indexIn(const std::vector<AtkObject*>& kids, AtkObject* object) {
  auto it = std::find(kids.begin(), kids.end(), object);
  return it == kids.end() ? -1 : gint(it - kids.begin());
}

gint surfaceChildCount(AtkObject* object);
AtkObject* surfaceChild(AtkObject* object, gint i);

// The parent is another node or, for a top node, the surface's accessible, and the two keep their
// children in different places. The result is -1 when the object is no longer listed, as after its
// parent's node is gone.
gint nodeIndexInParent(AtkObject* object) {
  AtkObject* parent = atk_object_get_parent(object);
  if (!parent) return -1;
  if (G_TYPE_CHECK_INSTANCE_TYPE(parent, ui_acc_node_get_type()))
    return indexIn(dataOf(parent)->children, object);
  if (!G_TYPE_CHECK_INSTANCE_TYPE(parent, ui_surface_accessible_get_type())) return -1;
  auto* surface = reinterpret_cast<UiSurfaceAccessible*>(parent);
  return surface->tree ? indexIn(surface->tree->top(), object) : -1;
}

AtkStateSet* nodeStates(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  NodeData* d = dataOf(object);
  // A dead object reports DEFUNCT alone; its stored states describe a node that no longer exists.
  if (!d->tree) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (int s = 0; s < ATK_STATE_LAST_DEFINED && s < 64; ++s)
    if ((d->states >> s) & 1) atk_state_set_add_state(set, AtkStateType(s));
  return set;
}

void nodeExtents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h,
                 AtkCoordType coords) {
  NodeData* d = dataOf(component);
  *x = *y = *w = *h = 0;
  // The outputs are already zero here, so a dead object has an empty box.
  if (!d->tree) return;
  const Rect& r = d->node.rect;
  int ox = 0, oy = 0;
  // Rects are stored relative to the surface, so a node at 120 in a parent at 100 reports 20. A
  // top node's parent is the surface itself, and its rect is right without a shift.
  if (coords == ATK_XY_PARENT) {
    AtkObject* parent = atk_object_get_parent(ATK_OBJECT(component));
    if (parent && G_TYPE_CHECK_INSTANCE_TYPE(parent, ui_acc_node_get_type())) {
      ox = -int(dataOf(parent)->node.rect.left);
      oy = -int(dataOf(parent)->node.rect.top);
    }
  } else {
    d->tree->origin(coords, ox, oy);
  }
  *x = int(r.left) + ox;
  *y = int(r.top) + oy;
  *w = int(r.width);
  *h = int(r.height);
}

// The deepest node under a point of the surface, among these and their children.
AtkObject* nodeAt(const std::vector<AtkObject*>& kids, double x, double y) {
  // Goes from last to first, so a later sibling wins where two overlap. Children are searched only
  // when the point is inside their parent's rect, so one that sticks out is not found there.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    NodeData* d = dataOf(*it);
    if (!d->node.rect.contains({x, y})) continue;
    if (AtkObject* inner = nodeAt(d->children, x, y)) return inner;
    return *it;
  }
  return nullptr;
}

AtkObject* nodeAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coords) {
  NodeData* d = dataOf(component);
  if (!d->tree) return nullptr;
  int ox, oy;
  d->tree->origin(coords == ATK_XY_PARENT ? ATK_XY_WINDOW : coords, ox, oy);
  // The point is moved into surface coordinates, in which the rects are stored. Only nodes below
  // this one are searched, so a point on the node itself but on none of its children gives null.
  AtkObject* found = nodeAt(d->children, x - ox, y - oy);
  return found ? ATK_OBJECT(g_object_ref(found)) : nullptr;
}

gboolean nodeGrabFocus(AtkComponent* component) {
  NodeData* d = dataOf(component);
  // False for a dead node; the tree pointer has to be tested before the binding is reached through
  // it.
  return d->tree && semanticsFocus(d->tree->binding(), d->node.key);
}

void nodeComponentInit(AtkComponentIface* iface) {
  iface->get_extents = nodeExtents;
  iface->ref_accessible_at_point = nodeAtPoint;
  iface->grab_focus = nodeGrabFocus;
}

bool checkable(const SemanticsNode& n) { return n.checked.has_value(); }

gint nodeActionCount(AtkAction* action) { return dataOf(action)->node.pressable ? 1 : 0; }

// A node has at most one action, at index 0. Its name follows from whether the node carries a
// checked state, not from its role.
const gchar* nodeActionName(AtkAction* action, gint i) {
  const SemanticsNode& n = dataOf(action)->node;
  if (i != 0 || !n.pressable) return nullptr;
  return checkable(n) ? "toggle" : "press";
}

// Runs after the call returns: the client's reply does not wait for what the press does.
gboolean runPress(gpointer object) {
  NodeData* d = dataOf(object);
  // Checked again, because the node may have gone between the request and this idle call.
  if (d->tree) semanticsPress(d->tree->binding(), d->node.key);
  return G_SOURCE_REMOVE;
}

gboolean nodeDoAction(AtkAction* action, gint i) {
  NodeData* d = dataOf(action);
  // TRUE means that the press was queued, not that it has been carried out, so what can be ruled
  // out is refused here.
  if (i != 0 || !d->tree || !d->node.pressable || !d->node.enabled) return FALSE;
  // The source holds a reference until it is destroyed, which keeps the object alive for
  // runPress() even if the node goes first.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, runPress, g_object_ref(action), g_object_unref);
  return TRUE;
}

void nodeActionInit(AtkActionIface* iface) {
  iface->get_n_actions = nodeActionCount;
  iface->get_name = nodeActionName;
  iface->get_localized_name = nodeActionName;
  iface->do_action = nodeDoAction;
}

// --- text --------------------------------------------------------------------------------

// The field's text as a reader has it (bullets for a password), read live: an edit made a moment
// ago through the editable-text interface shows before the next frame.
TextEditingValue liveValue(gpointer object) {
  NodeData* d = dataOf(object);
  std::optional<TextEditingValue> v;
  if (d->tree) v = semanticsTextOf(d->tree->binding(), d->node.key);
  // A dead node, or one without live text, answers with the value from the last sync.
  if (!v) return {d->node.value, d->node.selection};
  if (d->node.obscured) {
    std::string dots;
    // One bullet for each code point, not each byte, so the caret and selection offsets still fit
    // the masked text.
    for (int i = codePointCount(v->text); i > 0; --i) dots += "\u2022";
    v->text = dots;
  }
  return *v;
}

// The real text, for edits (a password's too).
std::optional<TextEditingValue> realValue(gpointer object) {
  NodeData* d = dataOf(object);
  if (!d->tree) return std::nullopt;
  return semanticsTextOf(d->tree->binding(), d->node.key);
}

// Takes the complete new text and selection; there is no partial edit, so callers build the whole
// value from realValue(). False means that the node is gone or the edit was not accepted.
bool edit(gpointer object, const TextEditingValue& value) {
  NodeData* d = dataOf(object);
  return d->tree && semanticsEdit(d->tree->binding(), d->node.key, value);
}

// The caller owns the returned copy and frees it with g_free, as with the other string getters
// here.
gchar* textGet(AtkText* text, gint start, gint end) {
  return g_strdup(slice(liveValue(text).text, start, end).c_str());
}

gint textCount(AtkText* text) { return codePointCount(liveValue(text).text); }

gunichar textCharAt(AtkText* text, gint offset) {
  std::string one = slice(liveValue(text).text, offset, offset + 1);
  // An offset at or past the end gives an empty slice, which is reported as 0.
  return one.empty() ? 0 : g_utf8_get_char(one.c_str());
}

gint textCaret(AtkText* text) {
  TextEditingValue v = liveValue(text);
  // Without a valid selection the caret counts as being at the end of the text.
  return v.selection.isValid() ? v.selection.extentOffset : codePointCount(v.text);
}

gboolean textSetCaret(AtkText* text, gint offset) {
  // Starts from the real value, as the whole text is written back: with the masked one, moving the
  // caret in a password would replace it with bullets.
  auto v = realValue(text);
  if (!v) return FALSE;
  offset = std::clamp(offset, 0, codePointCount(v->text));
  return edit(text, {v->text, TextSelection::collapsed(offset)});
}

gint textSelectionCount(AtkText* text) {
  TextEditingValue v = liveValue(text);
  return v.selection.isValid() && !v.selection.isCollapsed() ? 1 : 0;
}

// Start and end are set to 0 before any return, so a caller that ignores the null still reads
// defined values. start() and end() supply the bounds, whereas the caret getter uses extentOffset.
gchar* textSelection(AtkText* text, gint i, gint* start, gint* end) {
  TextEditingValue v = liveValue(text);
  *start = *end = 0;
  if (i != 0 || !v.selection.isValid() || v.selection.isCollapsed()) return nullptr;
  *start = v.selection.start();
  *end = v.selection.end();
  return g_strdup(slice(v.text, *start, *end).c_str());
}

gboolean textSetSelection(AtkText* text, gint i, gint start, gint end) {
  auto v = realValue(text);
  // A field has a single selection, so index 0 is the only one accepted.
  if (i != 0 || !v) return FALSE;
  int count = codePointCount(v->text);
  return edit(text, {v->text, {std::clamp(start, 0, count), std::clamp(end, 0, count)}});
}

// With just one selection available, adding one replaces the current one.
gboolean textAddSelection(AtkText* text, gint start, gint end) {
  return textSetSelection(text, 0, start, end);
}

gboolean textRemoveSelection(AtkText* text, gint i) {
  auto v = realValue(text);
  if (i != 0 || !v || !v->selection.isValid()) return FALSE;
  // The caret stays where the selection's moving end was, and the text is untouched.
  return edit(text, {v->text, TextSelection::collapsed(v->selection.extentOffset)});
}

gchar* textAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
              gint* end) {
  const std::string t = liveValue(text).text;
  const int count = codePointCount(t);
  // An offset equal to the length is allowed; it is the caret position after the last character.
  offset = std::clamp(offset, 0, count);
  switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
      *start = offset;
      *end = std::min(offset + 1, count);
      break;
    case ATK_TEXT_GRANULARITY_WORD: {
      auto space = [&](int i) {
        return g_unichar_isspace(g_utf8_get_char(slice(t, i, i + 1).c_str()));
      };
      // A word takes the spaces after it along: in "one two", offsets 0 to 3 all give "one " with
      // bounds 0 and 4, and offset 5 gives "two" with 4 and 7.
      int s = offset, e = offset;
      while (s > 0 && !space(s - 1)) --s;
      while (e < count && !space(e)) ++e;
      while (e < count && space(e)) ++e;
      *start = s;
      *end = e;
      break;
    }
    default:  // a field is one line, one sentence, one paragraph
      *start = 0;
      *end = count;
  }
  return g_strdup(slice(t, *start, *end).c_str());
}

void textCharExtents(AtkText* text, gint, gint* x, gint* y, gint* w, gint* h,
                     AtkCoordType coords) {
  nodeExtents(ATK_COMPONENT(text), x, y, w, h, coords);
}

gint textOffsetAtPoint(AtkText* text, gint x, gint y, AtkCoordType coords) {
  NodeData* d = dataOf(text);
  if (!d->tree) return -1;
  auto* layout = EngineLayout::of(d->tree->binding());
  // The stored key names an element that may have left the tree since the last sync, so it is
  // looked up afresh, and -1 is returned when it is not found.
  RenderElement* e = d->tree->binding().buildOwner().renderById(d->node.key.element);
  if (!layout || !e) return -1;
  int ox, oy;
  d->tree->origin(coords == ATK_XY_PARENT ? ATK_XY_WINDOW : coords, ox, oy);
  return layout->textOffsetAt(*e, {double(x - ox), double(y - oy)}).value_or(-1);
}

// Shared by fields and combo boxes; only the field type adds the editable interface to it.
void textInit(AtkTextIface* iface) {
  iface->get_text = textGet;
  iface->get_character_count = textCount;
  iface->get_character_at_offset = textCharAt;
  iface->get_caret_offset = textCaret;
  iface->set_caret_offset = textSetCaret;
  iface->get_n_selections = textSelectionCount;
  iface->get_selection = textSelection;
  iface->set_selection = textSetSelection;
  iface->add_selection = textAddSelection;
  iface->remove_selection = textRemoveSelection;
  iface->get_string_at_offset = textAt;
  iface->get_character_extents = textCharExtents;
  iface->get_offset_at_point = textOffsetAtPoint;
}

void editSetContents(AtkEditableText* text, const gchar* contents) {
  // Null contents count as empty text, since a std::string must not be built from a null pointer.
  std::string s = contents ? contents : "";
  edit(text, {s, TextSelection::collapsed(codePointCount(s))});
}

void editInsert(AtkEditableText* text, const gchar* string, gint length, gint* position) {
  auto v = realValue(text);
  if (!v || !string) return;
  // The length is in bytes, with a negative one meaning up to the terminator, while the position
  // is in code points. Inserting "é" with length 2 at position 1 of "ab" gives "aéb" and moves the
  // position to 2.
  std::string added = length < 0 ? std::string(string) : std::string(string, std::size_t(length));
  int count = codePointCount(v->text);
  int at = std::clamp(*position, 0, count);
  std::string now = slice(v->text, 0, at) + added + slice(v->text, at, -1);
  int after = at + codePointCount(added);
  // The caller's position moves only when the edit was taken, so that successive inserts follow
  // one another.
  if (edit(text, {now, TextSelection::collapsed(after)})) *position = after;
}

void editDelete(AtkEditableText* text, gint start, gint end) {
  auto v = realValue(text);
  if (!v) return;
  int count = codePointCount(v->text);
  // A negative end means the end of the text. The caret is left where the deleted part began.
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0, end);
  edit(text, {slice(v->text, 0, start) + slice(v->text, end, -1), TextSelection::collapsed(start)});
}

void editCopy(AtkEditableText* text, gint start, gint end) {
  NodeData* d = dataOf(text);
  auto v = realValue(text);
  // A password is not handed out, as a field's own copy key does not.
  if (!v || d->node.obscured) return;
  base::unawaited(Clipboard::setText(slice(v->text, start, end)));
}

void editCut(AtkEditableText* text, gint start, gint end) {
  // Has to be tested here as well: editCopy() would refuse a password, but the deletion after it
  // would still go ahead.
  if (dataOf(text)->node.obscured) return;
  // Copying comes first, as both calls read the live text and the deletion takes the range away.
  editCopy(text, start, end);
  editDelete(text, start, end);
}

void editPaste(AtkEditableText* text, gint position) {
  auto pasted = Clipboard::getText();
  // Keeps the object alive until the clipboard answers.
  g_object_ref(text);
  // The text goes in at the offset given with the request, limited to the text as it is when the
  // clipboard answers. If the node is gone by then, editInsert() finds no value and does nothing;
  // the reference is dropped in either case.
  pasted.onComplete([text, position, pasted] {
    gint at = position;
    if (!pasted.hasError())
      if (const auto& got = pasted.get()) editInsert(text, got->c_str(), -1, &at);
    g_object_unref(text);
  });
}

void editableInit(AtkEditableTextIface* iface) {
  iface->set_text_contents = editSetContents;
  iface->insert_text = editInsert;
  iface->delete_text = editDelete;
  iface->copy_text = editCopy;
  iface->cut_text = editCut;
  iface->paste_text = editPaste;
}

// --- the surface's accessible ------------------------------------------------------------

gint surfaceChildCount(AtkObject* object) {
  // Asking for the count can trigger the first sync through top(), so the first client query pays
  // for building the tree.
  auto* self = reinterpret_cast<UiSurfaceAccessible*>(object);
  return self->tree ? gint(self->tree->top().size()) : 0;
}

AtkObject* surfaceChild(AtkObject* object, gint i) {
  auto* self = reinterpret_cast<UiSurfaceAccessible*>(object);
  if (!self->tree || i < 0 || i >= gint(self->tree->top().size())) return nullptr;
  return ATK_OBJECT(g_object_ref(self->tree->top()[std::size_t(i)]));
}

AtkObject* surfaceAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coords) {
  auto* self = reinterpret_cast<UiSurfaceAccessible*>(component);
  if (!self->tree) return nullptr;
  int ox, oy;
  self->tree->origin(coords == ATK_XY_PARENT ? ATK_XY_WINDOW : coords, ox, oy);
  // Starts from the top nodes; a point on none of them gives null.
  AtkObject* found = nodeAt(self->tree->top(), x - ox, y - oy);
  return found ? ATK_OBJECT(g_object_ref(found)) : nullptr;
}

}  // namespace
}  // namespace ui::render_gtk

using namespace ui::render_gtk;

extern "C" {

// Registers the base type with its component and action interfaces. The text and readout types
// derive from it, so they inherit both and add only their text interfaces.
G_DEFINE_TYPE_WITH_CODE(UiAccNode, ui_acc_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, nodeComponentInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, nodeActionInit))

static void ui_acc_node_init(UiAccNode* self) { self->data = new NodeData(); }

// Frees the node data but releases no children, as their references belong to the tree. The
// parent's finalize comes last because it tears down the rest of the object.
static void ui_acc_node_finalize(GObject* object) {
  delete reinterpret_cast<UiAccNode*>(object)->data;
  G_OBJECT_CLASS(ui_acc_node_parent_class)->finalize(object);
}

static void ui_acc_node_class_init(UiAccNodeClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ui_acc_node_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = nodeChildCount;
  atk->ref_child = nodeChild;
  atk->get_index_in_parent = nodeIndexInParent;
  atk->ref_state_set = nodeStates;
}

G_DEFINE_TYPE_WITH_CODE(UiAccText, ui_acc_text, ui_acc_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, textInit)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_EDITABLE_TEXT, editableInit))

static void ui_acc_text_init(UiAccText*) {}
static void ui_acc_text_class_init(UiAccTextClass*) {}

// Without the editable interface a client is offered no way to insert or delete text in a combo
// box.
G_DEFINE_TYPE_WITH_CODE(UiAccReadout, ui_acc_readout, ui_acc_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, textInit))

static void ui_acc_readout_init(UiAccReadout*) {}
static void ui_acc_readout_class_init(UiAccReadoutClass*) {}

static void surfaceComponentInit(AtkComponentIface* iface) {
  // The rest stays the widget's own (a copy of its parent's implementation).
  iface->ref_accessible_at_point = surfaceAtPoint;
}

G_DEFINE_TYPE_WITH_CODE(UiSurfaceAccessible, ui_surface_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, surfaceComponentInit))

static void ui_surface_accessible_init(UiSurfaceAccessible* self) { self->tree = nullptr; }

// Runs when GTK creates the accessible for the widget. If no binding is attached at that moment
// the tree stays null, and the surface reports no children from then on.
static void ui_surface_accessible_initialize(AtkObject* object, gpointer widget) {
  ATK_OBJECT_CLASS(ui_surface_accessible_parent_class)->initialize(object, widget);
  atk_object_set_role(object, ATK_ROLE_PANEL);
  auto* binding = static_cast<ui::Binding*>(g_object_get_data(G_OBJECT(widget), kBindingKey));
  if (!binding) return;
  auto* self = reinterpret_cast<UiSurfaceAccessible*>(object);
  self->tree = new AccessibleTree(object, GTK_WIDGET(widget), *binding);
  // Lets the calls that only have the widget find the tree without creating an accessible.
  g_object_set_data(G_OBJECT(widget), kTreeKey, self->tree);
}

// Runs when the widget lets go of its accessible. The widget's pointer to the tree is cleared
// before the tree is deleted, so that a later sync request finds nothing, and the tree goes while
// its surface pointer is still good.
static void ui_surface_accessible_widget_unset(GtkAccessible* accessible) {
  auto* self = reinterpret_cast<UiSurfaceAccessible*>(accessible);
  if (GtkWidget* w = gtk_accessible_get_widget(accessible))
    g_object_set_data(G_OBJECT(w), kTreeKey, nullptr);
  delete self->tree;
  self->tree = nullptr;
  GTK_ACCESSIBLE_CLASS(ui_surface_accessible_parent_class)->widget_unset(accessible);
}

static void ui_surface_accessible_finalize(GObject* object) {
  auto* self = reinterpret_cast<UiSurfaceAccessible*>(object);
  // Does nothing when the tree has already gone through widget_unset or the detach call, as both
  // leave a null pointer.
  delete self->tree;
  self->tree = nullptr;
  G_OBJECT_CLASS(ui_surface_accessible_parent_class)->finalize(object);
}

static void ui_surface_accessible_class_init(UiSurfaceAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ui_surface_accessible_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = ui_surface_accessible_initialize;
  atk->get_n_children = surfaceChildCount;
  atk->ref_child = surfaceChild;
  GTK_ACCESSIBLE_CLASS(klass)->widget_unset = ui_surface_accessible_widget_unset;
}

G_DEFINE_TYPE(UiPaintedSurface, ui_painted_surface, GTK_TYPE_DRAWING_AREA)

static void ui_painted_surface_init(UiPaintedSurface*) {}

static void ui_painted_surface_class_init(UiPaintedSurfaceClass* klass) {
  // Makes GTK create our accessible type for this widget class; that in turn runs the initialize
  // function above.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), ui_surface_accessible_get_type());
}
}

namespace ui::render_gtk {

// The binding is borrowed, not copied: it has to stay alive until detachAccessibleSurface() is
// called. No tree is built here; that waits until an accessible is created.
GtkWidget* newAccessibleSurface(Binding& binding) {
  GtkWidget* surface = GTK_WIDGET(g_object_new(ui_painted_surface_get_type(), nullptr));
  g_object_set_data(G_OBJECT(surface), kBindingKey, &binding);
  return surface;
}

void detachAccessibleSurface(GtkWidget* surface) {
  // Cleared even when there is no tree, so that an accessible created later does not pick up a
  // binding that is gone.
  g_object_set_data(G_OBJECT(surface), kBindingKey, nullptr);
  auto* tree = static_cast<AccessibleTree*>(g_object_get_data(G_OBJECT(surface), kTreeKey));
  if (!tree) return;
  g_object_set_data(G_OBJECT(surface), kTreeKey, nullptr);
  // The accessible may outlive this call in a client's hands. With its pointer cleared it reports
  // no children, and its own cleanup does not delete the tree a second time.
  reinterpret_cast<UiSurfaceAccessible*>(tree->root())->tree = nullptr;
  delete tree;
}

// To be called after a frame. Until something asks for the surface's accessible there is no tree,
// so the call costs only a lookup.
void syncAccessibleSurface(GtkWidget* surface) {
  if (auto* tree = static_cast<AccessibleTree*>(g_object_get_data(G_OBJECT(surface), kTreeKey)))
    tree->syncSoon();
}

}  // namespace ui::render_gtk

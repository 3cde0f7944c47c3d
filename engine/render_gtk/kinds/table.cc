/*
 * Finds the adapter for a widget kind in a table filled once by the add functions, falling back to
 * a labelled placeholder.
 */
#include <string>

#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/native_helpers.h"

namespace ui::render_gtk {
namespace {

// Not mapped yet: show its name so the gap is visible, and still show its children.
void createUnmapped(KindContext&, NativeNode& n, RenderElement* e) {
  n.outer = newBox();
  GtkWidget* label = gtk_label_new(("[" + std::string(e->kind()) + "]").c_str());
  gtk_widget_show(label);
  gtk_container_add(GTK_CONTAINER(n.outer), label);
  // Children get their own box, so the label is never among the host's children.
  n.host = newBox();
  gtk_container_add(GTK_CONTAINER(n.outer), n.host);
}

const KindTable& table() {
  // Built on the first lookup and constant afterwards.
  static const KindTable kinds = [] {
    KindTable t;
    addContentKinds(t);
    addControlKinds(t);
    addGestureKinds(t);
    addLayoutKinds(t);
    addScrollKinds(t);
    addScaffoldKinds(t);
    addDataTableKinds(t);
    return t;
  }();
  return kinds;
}

}  // namespace

const KindAdapter& adapterFor(std::string_view kind) {
  // Static like the table, so the returned reference stays valid after the call; only create is
  // set here.
  static const KindAdapter unmapped{.create = createUnmapped};
  auto it = table().find(kind);
  return it == table().end() ? unmapped : it->second;
}

}  // namespace ui::render_gtk

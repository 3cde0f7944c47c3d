// Data table rows: a horizontal box whose cells take their columns' widths, taking the row's taps
// and drags.
#include <algorithm>
#include <vector>

#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/native_helpers.h"
#include "engine/widgets/data_table.h"

namespace ui::render_gtk {
namespace {

// Event box > decorated box (fill and divider) > the cells' row.
void createRow(KindContext& cx, NativeNode& n, RenderElement* e) {
  createEventBox(cx, n, e);
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(n.outer), FALSE);
  GtkWidget* decorated = n.host;
  n.host = newBox(GTK_ORIENTATION_HORIZONTAL);
  // The cells take the row's whole height (packing, not expand flags, which would spread up).
  gtk_box_pack_start(GTK_BOX(decorated), n.host, TRUE, TRUE, 0);
}

void updateRow(KindContext& cx, NativeNode& n, RenderElement*, const DataTableRowProps& p) {
  GtkWidget* decorated = gtk_widget_get_parent(n.host);
  setSize(decorated, std::nullopt, p.height);
  BoxDecoration d{.border = Border{.bottom = BorderSide{p.dividerColor, 1}}};
  setClass(decorated, n.cssClass, cx.classFor("", decorationRule(p.color, &d)));
}

// Each child sits in a cell box of its own, so that a cell of any kind can take its column's
// width and still sit at the column's start or end.
void placeInCells(GtkWidget* host, const std::vector<GtkWidget*>& want) {
  std::vector<GtkWidget*> cells;
  GList* list = gtk_container_get_children(GTK_CONTAINER(host));
  for (GList* l = list; l; l = l->next) cells.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  auto childOf = [](GtkWidget* cell) -> GtkWidget* {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(cell));
    GtkWidget* first = kids ? GTK_WIDGET(kids->data) : nullptr;
    g_list_free(kids);
    return first;
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    GtkWidget* cell = i < cells.size() ? cells[i] : nullptr;
    if (!cell) {
      cell = newBox(GTK_ORIENTATION_HORIZONTAL);
      gtk_container_add(GTK_CONTAINER(host), cell);
    }
    GtkWidget* current = childOf(cell);
    if (current == want[i]) continue;
    if (current) gtk_container_remove(GTK_CONTAINER(cell), current);
    detach(want[i]);
    gtk_container_add(GTK_CONTAINER(cell), want[i]);
  }
  // Cells left over give their child back before they go (the renderer owns the children).
  for (std::size_t i = want.size(); i < cells.size(); ++i) {
    if (GtkWidget* child = childOf(cells[i])) gtk_container_remove(GTK_CONTAINER(cells[i]), child);
    gtk_container_remove(GTK_CONTAINER(host), cells[i]);
  }
}

void packCell(KindContext&, const NativeNode&, RenderElement*, RenderElement*, GtkWidget* w,
              std::size_t index, const DataTableRowProps& p) {
  if (index >= p.columns.size()) return;
  const auto& col = p.columns[index];
  GtkWidget* cell = gtk_widget_get_parent(w);
  if (!cell) return;
  setMargins(cell, col.padding);
  gtk_widget_set_size_request(cell, int(std::max(0.0, col.width - col.padding.horizontal())), -1);
  gtk_box_set_child_packing(GTK_BOX(cell), w, TRUE, TRUE, 0, GTK_PACK_START);
  gtk_widget_set_halign(w, col.end ? GTK_ALIGN_END : GTK_ALIGN_START);
  gtk_widget_set_valign(w, GTK_ALIGN_CENTER);
}

}  // namespace

void addDataTableKinds(KindTable& t) {
  t["DataTableRow"] = {.create = createRow,
                       .update = withProps<DataTableRowProps, updateRow>,
                       .pack = packWithProps<DataTableRowProps, packCell>,
                       .place = placeInCells};
}

}  // namespace ui::render_gtk

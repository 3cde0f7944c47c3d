// Data table rows: a horizontal box whose cells take their columns' widths, taking the row's taps
// and drags.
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
  gtk_container_add(GTK_CONTAINER(decorated), n.host);
}

void updateRow(KindContext& cx, NativeNode& n, RenderElement*, const DataTableRowProps& p) {
  GtkWidget* decorated = gtk_widget_get_parent(n.host);
  setSize(decorated, std::nullopt, p.height);
  BoxDecoration d{.border = Border{.bottom = BorderSide{p.dividerColor, 1}}};
  setClass(decorated, n.cssClass, cx.classFor("", decorationRule(p.color, &d)));
}

void packCell(KindContext&, const NativeNode&, RenderElement*, RenderElement*, GtkWidget* w,
              std::size_t index, const DataTableRowProps& p) {
  if (index >= p.columns.size()) return;
  const auto& col = p.columns[index];
  setMargins(w, col.padding);
  gtk_widget_set_size_request(w, int(std::max(0.0, col.width - col.padding.horizontal())), -1);
  gtk_widget_set_valign(w, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(w, TRUE);
  // A cell fills its column; text inside it sits at the column's start or end.
  if (GTK_IS_LABEL(w)) gtk_label_set_xalign(GTK_LABEL(w), col.end ? 1 : 0);
}

}  // namespace

void addDataTableKinds(KindTable& t) {
  t["DataTableRow"] = {.create = createRow,
                       .update = withProps<DataTableRowProps, updateRow>,
                       .pack = packWithProps<DataTableRowProps, packCell>};
}

}  // namespace ui::render_gtk

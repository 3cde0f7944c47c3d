/*
 * Turns the engine's text and icon properties into GtkLabel settings. Both functions set the
 * string first and then a Pango attribute list for it; the label takes its own reference to the
 * list, so the local one is dropped.
 */
#include "engine/render_gtk/text_attributes.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

#include "engine/core/text_measure.h"

namespace ui::render_gtk {

void setTextAttributes(GtkLabel* label, const RawTextProps& p) {
  gtk_label_set_text(label, p.text.c_str());
  PangoAttrList* list = textAttributes(p);
  gtk_label_set_attributes(label, list);
  pango_attr_list_unref(list);

  // xalign places the text block within the label, while justify lines up the rows of a wrapped
  // text with each other, so an alignment may need both.
  float x = 0;
  GtkJustification justify = GTK_JUSTIFY_LEFT;
  switch (p.textAlign) {
    case TextAlign::center:
      x = 0.5f;
      justify = GTK_JUSTIFY_CENTER;
      break;
    case TextAlign::end:
    case TextAlign::right:
      x = 1;
      justify = GTK_JUSTIFY_RIGHT;
      break;
    case TextAlign::justify:
      justify = GTK_JUSTIFY_FILL;
      break;
    default:
      break;
  }
  gtk_label_set_xalign(label, x);
  gtk_label_set_justify(label, justify);
  bool oneLine = p.maxLines && *p.maxLines == 1;
  gtk_label_set_line_wrap(label, p.softWrap && !oneLine);
  gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_lines(label, p.maxLines ? *p.maxLines : -1);
  // GTK heeds the line limit only on a label that both wraps and ellipsizes, so any maxLines turns
  // the ellipsis on, whatever the overflow says. With softWrap and maxLines 3, the text wraps and
  // the third line is cut with an ellipsis.
  gtk_label_set_ellipsize(label, p.overflow == TextOverflow::ellipsis || p.maxLines
                                     ? PANGO_ELLIPSIZE_END
                                     : PANGO_ELLIPSIZE_NONE);
  gtk_label_set_selectable(label, p.selectable);
}

void setIconAttributes(GtkLabel* label, const IconProps& p) {
  auto [text, style] = iconText(p.icon, p.size, p.color);
  gtk_label_set_text(label, text.c_str());
  PangoAttrList* list = pango_attr_list_new();
  // Pango ranges count bytes, as size() does, so a glyph of three UTF-8 bytes is covered by 0 to
  // 3.
  addStyleAttributes(list, style, 0, guint(text.size()));
  gtk_label_set_attributes(label, list);
  pango_attr_list_unref(list);
  if (!p.semanticLabel.empty())
    gtk_widget_set_tooltip_text(GTK_WIDGET(label), p.semanticLabel.c_str());
}

}  // namespace ui::render_gtk

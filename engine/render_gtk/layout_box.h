// Containers for the layout rules GTK lacks: a stack whose children are placed by their edges
// and sizes, a wrap that breaks its children into runs by their preferred sizes, and a flex line
// that shares its room by flex factor.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "engine/widgets/basic.h"

G_BEGIN_DECLS

#define UI_TYPE_LAYOUT_BOX (ui_layout_box_get_type())
G_DECLARE_FINAL_TYPE(UiLayoutBox, ui_layout_box, UI, LAYOUT_BOX, GtkContainer)

G_END_DECLS

namespace ui::render_gtk {

// Stack: children without a placement are aligned (or stretched with `expand`) in the box,
// which is as large as the largest of them; placed children follow their edges and sizes.
struct StackLayout {
  double alignX = -1, alignY = -1;  // -1 start, 0 centre, 1 end
  bool expand = false;
  bool clip = true;
  bool operator==(const StackLayout&) const = default;
};
struct StackPlacement {
  std::optional<double> left, top, right, bottom, width, height;
  bool operator==(const StackPlacement&) const = default;
};

// Wrap: children in runs along the main axis, a new run when the next child does not fit.
using WrapAlign = WrapAlignment;  // the engine's own, so props map one to one
struct WrapLayout {
  bool vertical = false;
  double spacing = 0;     // between children of a run
  double runSpacing = 0;  // between runs
  WrapAlign alignment = WrapAlign::start;
  bool operator==(const WrapLayout&) const = default;
};

// Flex: children in a line; those without a flex factor take their natural length, the rest of
// the line is shared by flex factor (a tight child fills its share, a loose one up to it).
// Cross-axis placement is each child's own halign/valign.
struct FlexLayout {
  bool vertical = false;
  double spacing = 0;
  WrapAlign alignment = WrapAlign::start;  // where free room goes when no child takes it
  bool operator==(const FlexLayout&) const = default;
};

GtkWidget* newStackBox();
GtkWidget* newFlexBox();
void setFlexLayout(GtkWidget* box, const FlexLayout& layout);
// flex 0: a child of natural length.
void setFlexChild(GtkWidget* box, GtkWidget* child, int flex, bool tight);
GtkWidget* newWrapBox();
void setStackLayout(GtkWidget* box, const StackLayout& layout);
// Places child by its edges; none: an unplaced child.
void setStackPlacement(GtkWidget* box, GtkWidget* child,
                       const std::optional<StackPlacement>& placement);
void setWrapLayout(GtkWidget* box, const WrapLayout& layout);
// Moves child to position index among the box's children (children paint in this order).
void reorderLayoutChild(GtkWidget* box, GtkWidget* child, int index);

}  // namespace ui::render_gtk

// Layout primitives: flex lines, stacks, wraps, containers and the boxes of one child that pad,
// size, align, move or fade it.
#include <algorithm>
#include <optional>

#include "engine/core/semantics.h"
#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/layout_box.h"
#include "engine/render_gtk/limit_box.h"
#include "engine/render_gtk/native_helpers.h"
#include "engine/render_gtk/transform_box.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/layout_builder.h"

namespace ui::render_gtk {
namespace {

void createFlex(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = n.host = newFlexBox();
}

// A row as wide as it may be: the engine gives a row of the largest main size all of a bounded
// width, and widths across a line are bounded here (a column's height may not be, so a column is
// left at its own height).
bool rowFillsItsWidth(RenderElement* e) {
  auto* p = e->propsAs<FlexProps>();
  return p && p->direction == Axis::horizontal && p->mainAxisSize == MainAxisSize::max;
}

// Whether the child takes all the room along `o` its parent offers: it asked for it (an infinite
// size, a list tile), or it is a row that fills its width.
bool fillsAlong(RenderElement* child, GtkWidget* w, GtkOrientation o) {
  if (o == GTK_ORIENTATION_HORIZONTAL)
    return (gtk_widget_get_hexpand_set(w) && gtk_widget_get_hexpand(w)) || rowFillsItsWidth(child);
  return gtk_widget_get_vexpand_set(w) && gtk_widget_get_vexpand(w);
}

void updateFlex(KindContext&, NativeNode& n, RenderElement* e, const FlexProps& p) {
  bool horizontal = p.direction == Axis::horizontal;
  // The engine's alignments and the wrap's are the same list in the same order.
  setFlexLayout(n.host, {.vertical = !horizontal,
                         .spacing = p.spacing,
                         .alignment = static_cast<WrapAlign>(p.mainAxisAlignment)});
  // A row that fills its width places its children itself; a row of its own width is placed by
  // its parent (which packed it), so an update leaves that alone.
  if (horizontal) {
    if (rowFillsItsWidth(e)) gtk_widget_set_halign(n.host, GTK_ALIGN_FILL);
    return;
  }
  // Main-axis placement of a box that does not fill its parent.
  GtkAlign main = GTK_ALIGN_FILL;
  if (p.mainAxisAlignment == MainAxisAlignment::center) main = GTK_ALIGN_CENTER;
  if (p.mainAxisAlignment == MainAxisAlignment::end) main = GTK_ALIGN_END;
  gtk_widget_set_valign(n.host, main);
}

void packFlex(KindContext&, const NativeNode& parent, RenderElement*, RenderElement* child,
              GtkWidget* w, std::size_t, const FlexProps& flex) {
  bool horizontal = flex.direction == Axis::horizontal;
  GtkAlign cross = crossAlign(flex.crossAxisAlignment);
  bool grows = false;
  if (auto* f = child->propsAs<FlexibleProps>()) {
    grows = f->flex > 0;
    setFlexChild(parent.host, w, std::max(0, f->flex), f->fit == FlexFit::tight);
  } else {
    setFlexChild(parent.host, w, 0, false);
  }
  // A child that takes all the room across the line gets it.
  auto fills = [child, w](GtkOrientation o) { return fillsAlong(child, w, o); };
  if (horizontal) {
    gtk_widget_set_valign(w, fills(GTK_ORIENTATION_VERTICAL) ? GTK_ALIGN_FILL : cross);
    gtk_widget_set_hexpand(w, grows);
    if (grows && flex.mainAxisAlignment == MainAxisAlignment::center)
      gtk_widget_set_halign(parent.host, GTK_ALIGN_FILL);
  } else {
    gtk_widget_set_halign(w, fills(GTK_ORIENTATION_HORIZONTAL) ? GTK_ALIGN_FILL : cross);
    gtk_widget_set_vexpand(w, grows);
    if (grows && flex.mainAxisAlignment == MainAxisAlignment::center)
      gtk_widget_set_valign(parent.host, GTK_ALIGN_FILL);
  }
}

void createStack(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = n.host = newStackBox();
}

void updateStack(KindContext&, NativeNode& n, RenderElement*, const StackProps& p) {
  setStackLayout(n.host, {.alignX = p.alignment.x,
                          .alignY = p.alignment.y,
                          .expand = p.fit == StackFit::expand,
                          .clip = p.clipBehavior != Clip::none});
}

void packStack(KindContext&, const NativeNode& parent, RenderElement*, RenderElement* child,
               GtkWidget* w, std::size_t, const StackProps&) {
  std::optional<StackPlacement> placement;
  if (auto* pos = child->propsAs<PositionedProps>())
    placement =
        StackPlacement{pos->left, pos->top, pos->right, pos->bottom, pos->width, pos->height};
  setStackPlacement(parent.host, w, placement);
}

void createWrap(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = n.host = newWrapBox();
}

void updateWrap(KindContext&, NativeNode& n, RenderElement*, const WrapProps& p) {
  setWrapLayout(n.host, {.vertical = p.direction == Axis::vertical,
                         .spacing = p.spacing,
                         .runSpacing = p.runSpacing,
                         .alignment = p.alignment});
}

// Maximum sizes need a limit box.
void createLimitBox(KindContext&, NativeNode& n, RenderElement*) {
  createBox(n, ui_limit_box_new(), true);
}

void updateContainer(KindContext& cx, NativeNode& n, RenderElement*, const ContainerProps& p) {
  setMargins(n.outer, p.margin);
  setMargins(n.host, p.padding);
  setSize(n.outer, p.width, p.height);
  if (p.constraints) setConstraints(n.outer, *p.constraints);
  setClass(n.outer, n.cssClass,
           cx.classFor("", decorationRule(p.color, p.decoration ? &*p.decoration : nullptr)));
}

void packContainer(KindContext&, const NativeNode&, RenderElement*, RenderElement* child,
                   GtkWidget* w, std::size_t, const ContainerProps& c) {
  if (!c.alignment) return;
  gtk_widget_set_halign(w, fillsAlong(child, w, GTK_ORIENTATION_HORIZONTAL)
                               ? GTK_ALIGN_FILL
                               : alignFor(c.alignment->x));
  gtk_widget_set_valign(w, alignFor(c.alignment->y));
}

void updateConstrainedBox(KindContext&, NativeNode& n, RenderElement*,
                          const ConstrainedBoxProps& p) {
  setConstraints(n.outer, p.constraints);
}

void updatePadding(KindContext&, NativeNode& n, RenderElement*, const PaddingProps& p) {
  setMargins(n.host, p.padding);
}

void updateSizedBox(KindContext&, NativeNode& n, RenderElement*, const SizedBoxProps& p) {
  setSize(n.outer, p.width, p.height);
}

void packAlign(KindContext&, const NativeNode& parent, RenderElement*, RenderElement* child,
               GtkWidget* w, std::size_t, const AlignProps& a) {
  // A child that takes all the room along an axis (an infinite width or height, a row) gets it,
  // as loose constraints let it; otherwise it sits at its natural size where the alignment says.
  auto wants = [child](GtkWidget* c, GtkOrientation o) { return fillsAlong(child, c, o); };
  gtk_widget_set_halign(
      w, wants(w, GTK_ORIENTATION_HORIZONTAL) ? GTK_ALIGN_FILL : alignFor(a.alignment.x));
  gtk_widget_set_valign(
      w, wants(w, GTK_ORIENTATION_VERTICAL) ? GTK_ALIGN_FILL : alignFor(a.alignment.y));
  gtk_widget_set_hexpand(parent.host, TRUE);
  gtk_widget_set_vexpand(parent.host, TRUE);
}

void createTransform(KindContext&, NativeNode& n, RenderElement*) {
  createBox(n, ui_transform_box_new(), true);
}

void updateTransform(KindContext&, NativeNode& n, RenderElement*, const TransformProps& p) {
  ui_transform_box_set(UI_TRANSFORM_BOX(n.outer), p.translate.dx, p.translate.dy,
                       p.fractionalTranslate.dx, p.fractionalTranslate.dy, p.scale);
}

void updateOpacity(KindContext&, NativeNode& n, RenderElement*, const OpacityProps& p) {
  gtk_widget_set_opacity(n.outer, std::clamp(p.opacity, 0.0, 1.0));
}

}  // namespace

void createBox(NativeNode& n, GtkWidget* outer, bool fillHost) {
  n.outer = outer;
  if (GTK_IS_BOX(n.outer)) gtk_box_set_homogeneous(GTK_BOX(n.outer), TRUE);
  n.host = newBox();
  gtk_box_set_homogeneous(GTK_BOX(n.host), fillHost);
  gtk_container_add(GTK_CONTAINER(n.outer), n.host);
}

void createPlainBox(KindContext&, NativeNode& n, RenderElement*) {
  createBox(n, newBox(), true);
}

// Assistive technology reads the box's accessible: its name, description and role.
void updateSemantics(KindContext&, NativeNode& n, RenderElement*, const SemanticsProps& p) {
  AtkObject* a = gtk_widget_get_accessible(n.outer);
  if (!a) return;
  atk_object_set_name(a, p.label.c_str());
  atk_object_set_description(a, p.hint.c_str());
  AtkRole role = ATK_ROLE_PANEL;
  if (p.button) role = ATK_ROLE_PUSH_BUTTON;
  else if (p.checked) role = ATK_ROLE_CHECK_BOX;
  else if (p.header) role = ATK_ROLE_HEADING;
  else if (p.image) role = ATK_ROLE_IMAGE;
  atk_object_set_role(a, role);
}

namespace {

// The size GTK gave the builder's box is what its builder may use; a new one builds it again.
void onBuilderAllocated(GtkWidget*, GdkRectangle* a, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (auto* builder = dynamic_cast<LayoutBuilderElement*>(elementOf(h)))
    builder->setAllocatedSize({double(a->width), double(a->height)});
}

void createLayoutBuilder(KindContext& cx, NativeNode& n, RenderElement* e) {
  createBox(n, newBox(), true);
  n.handlers.push_back(
      connectHook(n.outer, "size-allocate", onBuilderAllocated, hook(cx.renderer(), e->id())));
}

}  // namespace

void addLayoutKinds(KindTable& t) {
  t["Flex"] = {.create = createFlex,
               .update = withProps<FlexProps, updateFlex>,
               .pack = packWithProps<FlexProps, packFlex>};
  t["Stack"] = {.create = createStack,
                .update = withProps<StackProps, updateStack>,
                .pack = packWithProps<StackProps, packStack>};
  t["Wrap"] = {.create = createWrap, .update = withProps<WrapProps, updateWrap>};
  t["Container"] = {.create = createLimitBox,
                    .update = withProps<ContainerProps, updateContainer>,
                    .pack = packWithProps<ContainerProps, packContainer>};
  t["ConstrainedBox"] = {.create = createLimitBox,
                         .update = withProps<ConstrainedBoxProps, updateConstrainedBox>};
  t["Padding"] = {.create = createPlainBox, .update = withProps<PaddingProps, updatePadding>};
  t["SizedBox"] = {.create = createPlainBox, .update = withProps<SizedBoxProps, updateSizedBox>};
  t["Align"] = {.create = createPlainBox, .pack = packWithProps<AlignProps, packAlign>};
  t["Transform"] = {.create = createTransform,
                    .update = withProps<TransformProps, updateTransform>};
  t["Opacity"] = {.create = createPlainBox, .update = withProps<OpacityProps, updateOpacity>};
  t["LayoutBuilder"] = {.create = createLayoutBuilder};
  t["Semantics"] = {.create = createPlainBox,
                    .update = withProps<SemanticsProps, updateSemantics>};
  // Drawn as a plain box that only lays out its children.
  for (const char* kind : {"Flexible", "Positioned", "ClipRRect", "Tooltip", "ListItem",
                           "RefreshIndicator", "Offstage", "IgnorePointer", "AnimatedSize"})
    t[kind] = {.create = createPlainBox};
}

}  // namespace ui::render_gtk

// Boxes of the input and feedback primitives: toggles, progress, sliders, text fields,
// drop-downs, dialogs, sheets, snack bars, menus, tooltips, tab bars, segmented buttons, images
// and build errors, with the toolkit's usual sizes.
#pragma once

#include <pango/pango.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/text_input.h"
#include "engine/layout/render_box.h"
#include "engine/widgets/image_decoding.h"
#include "engine/widgets/input_decoration.h"

namespace ui {

inline constexpr Color kPrimary{0xff6750a4};
inline constexpr Color kOutline{0xff79747e};

// A checkbox or radio in a 40-pixel square, a switch 52 by 32; with a child (a segment of a
// segmented button) a 40-pixel high padded label.
class RenderToggle : public RenderBox {
 public:
  const char* kindName() const override { return "Toggle"; }
  enum class Type { checkbox, switch_, radio } type = Type::checkbox;
  std::optional<bool> value = false;
  bool enabled = true;
  Color active = kPrimary;
  Color inactive = kOutline;
  Color track{0xffe6e0e9};
  Color disabled{0x61000000};
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

class RenderProgress : public RenderBox {
 public:
  const char* kindName() const override { return "Progress"; }
  bool linear = false;
  std::optional<double> value;
  Color color = kPrimary;
  Color track{0xffe8def8};
  double strokeWidth = 4, minHeight = 4;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

class RenderSlider : public RenderBox {
 public:
  const char* kindName() const override { return "Slider"; }
  double value = 0, min = 0, max = 1;
  Color active = kPrimary;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset) const override { return true; }

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A text field: its frame (outline or underline), the label above it, prefix and suffix icons
// inside, the text or the hint, and helper or error text under it.
class RenderTextField : public RenderBox {
 public:
  RenderTextField();
  ~RenderTextField() override;
  const char* kindName() const override { return "EditableText"; }
  void setField(const std::string& text, const TextStyle& style, const InputDecoration& decoration,
                bool obscure, bool focused, bool enabled, int maxLines,
                std::optional<int> minLines = std::nullopt, TextSelection selection = {},
                std::string composing = {}, int composingCursor = 0);
  // The frame's rectangle within the box (the text is edited there).
  Rect frame() const { return frame_; }
  // The text offset (code points) nearest a point in the box.
  int offsetAt(Offset local) const;
  // The caret's rectangle in the box while the field is being edited (where an input method
  // puts its candidates).
  std::optional<Rect> caretRect() const;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset position) const override { return frame_.contains(position); }

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  std::string shown() const;
  // Byte index in the shown text of a code point offset of the text.
  int shownIndex(int offset) const;
  void paintSelection(cairo_t* cr, double x, double y, Color colour) const;
  bool editing() const { return focused_ && enabled_ && selection_.isValid(); }
  // Byte index in the shown text where the caret stands (in a composition, the input method's).
  int caretIndex() const;
  // Where the layout's top left stands in the box: after the prefix, centred in a one-line
  // frame, and moved left as a long line scrolls to keep the caret in view.
  Offset textOrigin() const;
  PangoLayout* layout_;
  TextSelection selection_;
  std::string composing_;
  int composingCursor_ = 0;
  std::string text_;
  TextStyle style_;
  InputDecoration decoration_;
  bool obscure_ = false, focused_ = false, enabled_ = true;
  int maxLines_ = 1;  // 0: no limit
  std::optional<int> minLines_;
  Rect frame_;
  // Where the text starts: the prefix's room (48 for an icon, wider for a longer prefix text).
  double prefixRoom_ = 16;
};

// A drop-down field: the shown value (slot "value") and the arrow (slot "icon") in a frame, the
// label (slot "label") above it.
class RenderDropdown : public RenderBox {
 public:
  const char* kindName() const override { return "Dropdown"; }
  bool expanded = false;
  bool outlined = true;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset) const override { return true; }

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  double frameTop_ = 0;
};

// A dialog centred in its route: title, content and actions (slots) on a rounded surface.
class RenderDialog : public RenderBox {
 public:
  const char* kindName() const override { return "Dialog"; }
  Color background = Colors::white;
  std::optional<double> width;
  EdgeInsets inset = EdgeInsets::symmetric(40, 24);
  Rect surface() const { return surface_; }
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset position) const override { return surface_.contains(position); }

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  Rect surface_;
};

// A sheet at the bottom of its route, as wide as the window, as tall as its content allows.
// A coloured sheet keeps a strip above its content for the drag handle; a sheet without a colour
// leaves its content to draw the card, so the handle lies on the content's top edge.
class RenderBottomSheet : public RenderBox {
 public:
  const char* kindName() const override { return "BottomSheet"; }
  Color background = Colors::white;
  std::optional<double> heightFactor;
  bool dragHandle = false;
  bool scrollControlled = false;
  Rect surface() const { return surface_; }
  std::optional<Rect> dragHandleRect() const;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset position) const override { return surface_.contains(position); }

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  bool handleOnContent() const { return background.alpha() == 0; }
  Rect surface_;
};

// The first part takes the room left by the others (actions, close icon), in one row.
class RenderSnackBar : public RenderBox {
 public:
  const char* kindName() const override { return "SnackBar"; }
  Color background{0xff322f35};
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset) const override { return true; }

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Items stacked on a card at the given position (kept inside the window), or centred.
class RenderMenu : public RenderBox {
 public:
  const char* kindName() const override { return "Menu"; }
  std::optional<Offset> position;
  Color background = Colors::white;
  double minWidth = 0;
  Rect surface() const { return surface_; }
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset position) const override { return surface_.contains(position); }

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  Rect surface_;
};

// The child, and while visible its message in a dark label under it.
class RenderTooltip : public RenderBox {
 public:
  const char* kindName() const override { return "Tooltip"; }
  void paint(PaintContext& context, Offset origin) override;
  Rect paintBounds() const override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  // The message's grey label while shown, for this box painted at `origin`.
  std::optional<Rect> labelAt(Offset origin) const;
};

// Tabs sharing the width (or at their own widths when scrollable), 48 high, with the indicator
// under the selected one.
class RenderTabBar : public RenderBox {
 public:
  const char* kindName() const override { return "TabBar"; }
  bool scrollable = false;
  double indicatorAt = 0;  // the tab index, fractional while it moves
  Color indicator = kPrimary;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Segments of equal width in one outlined row.
class RenderSegmented : public RenderBox {
 public:
  const char* kindName() const override { return "SegmentedButton"; }
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A decoded picture, sized by its width and height or its own pixels, fitted by BoxFit.
class RenderImage : public RenderBox {
 public:
  RenderImage();
  ~RenderImage() override;
  const char* kindName() const override { return "Image"; }
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  void setBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  Size imageSize() const;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::shared_ptr<const DecodedImage> decoded_;
  cairo_surface_t* surface_ = nullptr;  // over decoded_'s pixels
};

// Where a build failed: a red box with the error's text.
class RenderErrorBox : public RenderBox {
 public:
  RenderErrorBox();
  ~RenderErrorBox() override;
  const char* kindName() const override { return "Error"; }
  void setMessage(const std::string& message);
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  PangoLayout* layout_;
};

}  // namespace ui

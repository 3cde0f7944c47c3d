// The app's filled button with a busy spinner, and its square icon button. Both await their
// action and ignore presses while it runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/focus.h"
#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

using AsyncAction = std::function<base::Future<void>()>;

struct WxButtonOptions {
  std::optional<ui::TextStyle> textStyle;  // its colour colours label and spinner; size 0 hides
  std::optional<double> elevation;
  std::optional<double> height;
  std::optional<double> width;
  std::optional<ui::EdgeInsets> padding;
  std::optional<ui::Color> color;
  std::optional<ui::Color> iconColor;
  std::optional<ui::EdgeInsets> iconPadding;
  std::optional<ui::BorderRadius> borderRadius;
  std::optional<ui::BorderSide> borderSide;
  std::optional<ui::Color> hoverColor;
  std::optional<ui::BorderSide> hoverBorderSide;
  std::optional<ui::Color> hoverTextColor;
  std::optional<double> hoverElevation;
};

struct WxButtonProps {
  ui::Key key;
  std::optional<std::string> text;
  AsyncAction onPressed;  // none: disabled
  WxButtonOptions options;
  ui::Widget icon;
};

class WxButtonWidget : public ui::StatefulWidget {
 public:
  explicit WxButtonWidget(WxButtonProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  WxButtonProps props;
};
ui::Widget WxButton(WxButtonProps p);

// Width of `text` on one line in `style`; nothing without a text.
std::optional<double> buttonTextWidth(const std::optional<std::string>& text,
                                      const ui::TextStyle& style);
// The style with everything but its colour.
ui::TextStyle withoutColor(ui::TextStyle style);

struct WexloomIconButtonProps {
  ui::Key key;
  ui::IconData icon;
  std::optional<ui::Color> iconColor;  // the given icon's colour
  std::optional<double> iconSize;
  AsyncAction onPressed;
  double borderRadius = 0;
  double extent = 40;
  std::optional<ui::Color> borderColor;
  std::optional<double> borderWidth;
  std::optional<ui::Color> fillColor;
};

class WexloomIconButtonWidget : public ui::StatefulWidget {
 public:
  explicit WexloomIconButtonWidget(WexloomIconButtonProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  WexloomIconButtonProps props;
};
ui::Widget WexloomIconButton(WexloomIconButtonProps p);

// One run at a time: while a run is pending, begin() refuses further ones.
class BusyGuard {
 public:
  bool busy() const { return busy_; }
  bool begin() {
    if (busy_) return false;
    busy_ = true;
    return true;
  }
  void end() { busy_ = false; }

 private:
  bool busy_ = false;
};

}  // namespace app

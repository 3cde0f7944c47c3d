// The window's size, insets, brightness and text scale, for layouts that depend on them.
#pragma once

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct MediaQueryData {
  Size size;
  EdgeInsets viewInsets;  // room taken by an on-screen keyboard
  EdgeInsets padding;
  Brightness platformBrightness = Brightness::light;
  double textScaleFactor = 1.0;
  double devicePixelRatio = 1.0;
  bool disableAnimations = false;
  bool operator==(const MediaQueryData&) const = default;
};

struct MediaQueryProps {
  MediaQueryData data;
  Widget child;
};

class MediaQuery : public InheritedValue<MediaQueryData> {
 public:
  using InheritedValue::InheritedValue;
  // Throws std::logic_error when no MediaQuery is above context.
  static const MediaQueryData& of(BuildContext& context);
  static const MediaQueryData* maybeOf(BuildContext& context);
  static Size sizeOf(BuildContext& context) { return of(context).size; }
};

// Screens write MediaQuery({.data = ..., .child = ...}); MediaQuery::of(context) reads it.
Widget MediaQuery(MediaQueryProps props);

// Supplies MediaQuery from the binding's window metrics and rebuilds when they change.
Widget WindowScope(Widget child);

}  // namespace ui

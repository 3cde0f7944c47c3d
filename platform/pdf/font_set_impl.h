// The Pango side of a FontSet, shared by the font loading and the layout.
#pragma once

#include <pango/pango.h>

#include <mutex>

#include "platform/pdf/pdf.h"

namespace pdf {

struct FontSet::Impl {
  PangoFontMap* fontMap = nullptr;
  // Pango objects are not safe to share between threads; renders on one set take turns.
  std::mutex mutex;
};

}  // namespace pdf

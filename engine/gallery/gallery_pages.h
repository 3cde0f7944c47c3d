// Pages of the gallery, one a widget group, each registered by its own file:
//   static const gallery::RegisterPage page("Forms", [] { return ui::make<FormsPage>(); });
// The home page links to every page; OSKENDEL_GALLERY_PAGE=<title> opens one directly and
// OSKENDEL_GALLERY_THEME=dark|light fixes the theme (for screenshots).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/widget.h"

namespace gallery {

struct Page {
  std::string title;
  std::function<ui::Widget()> build;
};

// In registration order.
const std::vector<Page>& pages();

struct RegisterPage {
  RegisterPage(std::string title, std::function<ui::Widget()> build);
};

}  // namespace gallery

/*
 * Keeps the gallery's page list in a function-local static, so registrars running before main find
 * it already constructed.
 */
#include "engine/gallery/gallery_pages.h"

namespace gallery {

namespace {
std::vector<Page>& registry() {
  static std::vector<Page> all;
  return all;
}
}  // namespace

const std::vector<Page>& pages() {
  return registry();
}

RegisterPage::RegisterPage(std::string title, std::function<ui::Widget()> build) {
  registry().push_back({std::move(title), std::move(build)});
}

}  // namespace gallery

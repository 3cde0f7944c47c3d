#include "app/services/documents/document_navigation.h"

#include "engine/router/router.h"

namespace app {
namespace {

base::Json extraOf(const NavParams& params) {
  base::Json extra = base::Json::object();
  for (const auto& [key, value] : params) extra[key] = value;
  return extra;
}

}  // namespace

std::string documentLocation(const std::string& path, const NavParams& params) {
  return locationWithQuery(path, urlSafeExtra(params));
}

base::Future<std::any> DocumentNavigation::pushDocument(ui::BuildContext& context,
                                                        const std::string& path,
                                                        const NavParams& params) {
  return ui::Router::of(context).push(documentLocation(path, params), extraOf(params));
}

base::Future<std::any> DocumentNavigation::replaceDocument(ui::BuildContext& context,
                                                           const NavParams& params) {
  const std::string path = "/estimate-detail";
  return ui::Router::of(context).replace(documentLocation(path, params), extraOf(params));
}

void DocumentNavigation::goDocument(ui::BuildContext& context, const std::string& path,
                                    const NavParams& params) {
  ui::Router::of(context).go(documentLocation(path, params), extraOf(params));
}

}  // namespace app

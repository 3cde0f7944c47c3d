/*
 * Turns a path and its parameters into a router call that carries the data twice: the link-safe
 * part as the location's query, the full set as JSON in the extra argument. The navigation methods
 * build both arguments alike and differ in the router operation they call.
 */
#include "app/services/documents/document_navigation.h"

#include "engine/router/router.h"

namespace app {
std::string documentLocation(const std::string& path, const NavParams& params) {
  return locationWithQuery(path, urlSafeExtra(params));
}

base::Future<std::any> DocumentNavigation::pushDocument(ui::BuildContext& context,
                                                        const std::string& path,
                                                        const NavParams& params) {
  return ui::Router::of(context).push(documentLocation(path, params), navExtraJson(params));
}

base::Future<std::any> DocumentNavigation::replaceDocument(ui::BuildContext& context,
                                                           const NavParams& params) {
  // Callers choose only the parameters: an estimateId of 43 gives /estimate-detail?estimateId=43.
  const std::string path = "/estimate-detail";
  return ui::Router::of(context).replace(documentLocation(path, params), navExtraJson(params));
}

void DocumentNavigation::goDocument(ui::BuildContext& context, const std::string& path,
                                    const NavParams& params) {
  ui::Router::of(context).go(documentLocation(path, params), navExtraJson(params));
}

}  // namespace app

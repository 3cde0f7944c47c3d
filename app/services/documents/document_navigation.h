// How document screens open one another: the location names the document by the parameters a
// link can carry, and the screen gets every parameter through the navigation's extra object.
#pragma once

#include <any>
#include <string>

#include "app/services/workspace/url_safe_extra.h"
#include "base/future.h"
#include "engine/core/forward.h"

namespace app {

// path, plus "?" and the link-safe parameters in their order when there are any.
std::string documentLocation(const std::string& path, const NavParams& params);

class DocumentNavigation {
 public:
  // Pushes the document; completes with the value the pushed screen closes with (empty for none).
  static base::Future<std::any> pushDocument(ui::BuildContext& context, const std::string& path,
                                             const NavParams& params);
  // Puts the estimate detail of these parameters in the place of the top page.
  static base::Future<std::any> replaceDocument(ui::BuildContext& context, const NavParams& params);
  // Replaces the whole stack with the document.
  static void goDocument(ui::BuildContext& context, const std::string& path,
                         const NavParams& params);
};

}  // namespace app

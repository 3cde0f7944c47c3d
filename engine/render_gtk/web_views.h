// The painted window's web views: WebKit children of the overlay over the surface, each placed
// over the rectangle its widget was laid out in and hidden while that is not laid out.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "engine/widgets/web_view.h"

namespace ui::render_gtk {

class GtkWebViews : public WebViewPlatform {
 public:
  // overlay: the GtkOverlay whose main child is the painted surface.
  explicit GtkWebViews(GtkWidget* overlay);
  ~GtkWebViews() override;
  std::shared_ptr<PlatformWebView> create(const std::string& html,
                                          const std::string& baseUrl) override;

 private:
  GtkWidget* overlay_;
};

}  // namespace ui::render_gtk

// The painted window's web views: WebKit children of the overlay over the surface, each placed
// over the rectangle its widget was laid out in and hidden while that is not laid out.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/widgets/web_view.h"

namespace ui::render_gtk {

class GtkWebViews : public WebViewPlatform {
 public:
  // overlay: the GtkOverlay whose main child is the painted surface; pageFocused: called when
  // a page takes the keys (the painted window's focus lets go).
  GtkWebViews(GtkWidget* overlay, std::function<void()> pageFocused);
  ~GtkWebViews() override;
  std::shared_ptr<PlatformWebView> create(const std::string& html,
                                          const std::string& baseUrl) override;

 private:
  GtkWidget* overlay_;
  std::shared_ptr<std::function<void()>> pageFocused_;
};

}  // namespace ui::render_gtk

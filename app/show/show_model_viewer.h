// The product's 3D model inside the window: the viewer page in an embedded web view, made anew
// when the model, the kind or the views' geometry change, and otherwise only turned to a view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/show_camera_view.h"
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"
#include "engine/widgets/web_view.h"

namespace app {

// The page template and the folder its scripts are read from.
struct ShowViewerAssets {
  // The template text; read once and kept.
  static base::Future<std::string> readTemplate();
  // "file://…/assets/show/" of the running program.
  static std::string baseUrl();
  // Replaces the template reader (none puts the file back), for tests that hold a read.
  static void setReaderForTesting(std::function<base::Future<std::string>()> reader);
};

class ShowModelViewer : public ui::StatefulWidget {
 public:
  struct Props {
    ui::Key key;  // the owner's GlobalKey<ShowModelViewerState>, to reach applyView
    std::vector<ShowCameraView> views;
    std::optional<std::string> glbUrl;
    std::optional<std::string> activeViewId;
    std::string kind = "equipment";
  };
  explicit ShowModelViewer(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  Props props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class ShowModelViewerState : public ui::State<ShowModelViewer> {
 public:
  void initState() override;
  void didUpdateWidget(const ShowModelViewer& old) override;
  ui::Widget build(ui::BuildContext& context) override;
  // Turns the page's camera to that view; dropped while no page is up. Never fails.
  ui::Task<> applyView(std::string viewId);

 private:
  ui::Task<> loadHtml();

  std::optional<std::string> page_;
  std::optional<std::string> error_;
  std::shared_ptr<ui::WebViewController> controller_;
  std::int64_t pageKey_ = 0;
  // Overlapping reloads: only the latest one's page is kept.
  std::uint64_t generation_ = 0;
};

}  // namespace app

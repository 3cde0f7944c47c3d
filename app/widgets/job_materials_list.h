// The materials card of the job page: the job's material lines with their amounts and a total, and
// removal for users who may edit jobs. Every load first sends the job's unsent lines and pulls the
// backend's, so the card shows what the backend knows whenever a network is there.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

class JobMaterialsService;

// What the host keeps to make the card load again (after the add sheet saved a part, say).
class JobMaterialsListState {
 public:
  virtual ~JobMaterialsListState() = default;
  // Starts a new load; does nothing while no card is shown.
  void refresh() {
    if (refresh_) refresh_();
  }

  // The shown card registers itself here and leaves when it goes.
  void attach(const void* card, std::function<void()> refresh) {
    card_ = card;
    refresh_ = std::move(refresh);
  }
  void detach(const void* card) {
    if (card_ != card) return;
    card_ = nullptr;
    refresh_ = nullptr;
  }

 private:
  const void* card_ = nullptr;
  std::function<void()> refresh_;
};

struct JobMaterialsListProps {
  ui::Key key;
  std::string jobId;      // the job's business id; empty when the page has none
  bool readOnly = false;  // hides the remove buttons
  std::shared_ptr<JobMaterialsListState> handle;
};
ui::Widget JobMaterialsList(JobMaterialsListProps p);

// The store the card reads and removes through, process-wide; none is the app's own. Tests set it
// and clear it afterwards.
struct JobMaterialsListServices {
  JobMaterialsService* materials = nullptr;
  static JobMaterialsListServices& overrides();
};

}  // namespace app

// The photo panel of the job page and the estimate screens: the job's attachment rows in strips
// by stage, where photos are stored, a viewer, and adding and organizing photos.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobPhotoSectionProps {
  ui::Key key;
  std::optional<std::string> jobCode;  // business job id; empty for an estimate without a job
  std::optional<std::int64_t> jobId;   // backend id, resolved from jobCode when absent
  std::optional<std::string> title;
  std::optional<std::string> clientName;
  bool readOnly = false;
};

class JobPhotoSection : public ui::StatefulWidget {
 public:
  explicit JobPhotoSection(JobPhotoSectionProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  JobPhotoSectionProps props;

  // Display links renewed at once; each store answers one link per request.
  static constexpr std::size_t kRenewalsAtOnce = 6;
  static constexpr double kTileSide = 88;
};

}  // namespace app

// The job page's card for a visit the customer must get the site ready for: where that stands,
// and for editors a way to record a confirmation heard by phone or to waive the check.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct VisitPrepCardProps {
  ui::Key key;
  std::string localJobId;  // as the job page knows it; empty when unknown
  bool readOnly = false;
};

class VisitPrepCardWidget : public ui::StatefulWidget {
 public:
  explicit VisitPrepCardWidget(VisitPrepCardProps props);
  VisitPrepCardProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget VisitPrepCard(std::string localJobId, bool readOnly, ui::Key key = {});

// Tests replace how a page's job id becomes the backend's; none restores the resolver.
struct VisitPrepCardServices {
  std::function<base::Future<std::optional<std::int64_t>>(std::string localJobId)> backendJobId;
  static VisitPrepCardServices& overrides();
};

inline constexpr const char* kPrepAwaitingHeadline = "Waiting on the customer";
inline constexpr const char* kPrepConfirmedHeadline = "Site confirmed ready";
inline constexpr const char* kPrepBlockedHeadline = "Site not confirmed";
inline constexpr const char* kPrepTheyConfirmed = "They confirmed";
inline constexpr const char* kPrepSkipCheck = "Skip the check";

}  // namespace app

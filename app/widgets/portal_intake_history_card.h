// The client page's card of what the client sent through the "Your Info" tab of their portal link:
// every submission, newest first, with its answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// An answer key as a label: each "_"-separated part with its first letter in upper case, joined by
// single spaces ("first_name" gives "First Name").
std::string intakeResponseLabel(const std::string& key);

// Keys: "intake-history-loading", "intake-history-header", "intake-history-count",
// "intake-history-toggle", "intake-submission-<index>".
class PortalIntakeHistoryCard : public ui::StatefulWidget {
 public:
  // The client's submission rows; empty: PortalIntakeService::listSubmissionsForClient.
  using Loader = std::function<base::Future<std::vector<base::Json>>(std::int64_t clientId)>;

  explicit PortalIntakeHistoryCard(std::int64_t clientId, ui::Key key = {}, Loader load = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t clientId;
  Loader load;
};

}  // namespace app

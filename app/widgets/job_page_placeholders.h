// Cards and entries of the job page whose areas are not built yet; each names itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

// The customer add-on requests of a job.
ui::Widget JobAddonRequestsCard(std::string jobId, bool readOnly, ui::Key key = {});
// The visit preparation of a job.
ui::Widget VisitPrepCard(std::string jobId, bool readOnly, ui::Key key = {});
// The house plan a job belongs to.
ui::Widget JobHousePlanCard(std::string jobId, ui::Key key = {});

// The text-message thread of a client. Until messaging exists the page says so and, when a
// fallback is given, offers "Call or email instead." and runs it.
class SmsInboxWidget {
 public:
  // Answers when the page closes.
  static base::Future<void> openForClient(ui::BuildContext& context,
                                          std::optional<std::int64_t> clientId,
                                          std::function<void()> fallback, std::string phone,
                                          std::string displayName);
};

inline constexpr const char* kSmsInboxNotAvailableYet = "Text messages are not available yet.";

}  // namespace app

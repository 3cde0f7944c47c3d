// A job's crew thread in the team messenger: its latest messages, a composer and a way into the
// whole conversation. For the organization's own people only.
#pragma once

#include <memory>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobMessagesCardProps {
  ui::Key key;
  std::string jobId;  // the business id
  bool readOnly = false;
};

class JobMessagesCard : public ui::StatefulWidget {
 public:
  explicit JobMessagesCard(JobMessagesCardProps props);
  JobMessagesCardProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget jobMessagesCard(JobMessagesCardProps props);

inline constexpr const char* kJobMessagesTitle = "Job messages";
inline constexpr const char* kJobThreadOffline =
    "This job has not synced yet, so the crew thread is offline.";
inline constexpr const char* kJobThreadUnavailable = "Could not open the job thread.";
inline constexpr const char* kJobThreadEmpty = "Nothing on this job yet.";
inline constexpr const char* kJobThreadAudience = "The crew on this job. Not the customer.";
inline constexpr const char* kJobThreadHint = "Message the crew…";
// How many of the newest messages the card shows.
inline constexpr int kJobThreadShown = 4;

}  // namespace app

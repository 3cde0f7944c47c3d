// Where a job stands with the customer's sign-off: awaiting it once the job is complete, or
// signed off with the signer, the time and the signature. It only reads the job's backend row.
#pragma once

#include <memory>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobCompletionSignoffCardProps {
  ui::Key key;
  std::string jobId;  // the business id; empty when the page has none
};

class JobCompletionSignoffCard : public ui::StatefulWidget {
 public:
  explicit JobCompletionSignoffCard(JobCompletionSignoffCardProps props);
  JobCompletionSignoffCardProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget jobCompletionSignoffCard(JobCompletionSignoffCardProps props);

inline constexpr const char* kSignoffReceived = "Client sign-off received";
inline constexpr const char* kSignoffAwaiting = "Awaiting client sign-off";
inline constexpr const char* kSignoffAwaitingBody =
    "This job is marked complete. The client can sign off in their portal under the Work tab.";

}  // namespace app

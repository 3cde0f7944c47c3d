// The organization's two-way texts with clients: the thread list, and one thread's page with its
// replies. Threads are grouped by the digits of the client's number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class SmsInboxWidget : public ui::StatefulWidget {
 public:
  explicit SmsInboxWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  // Pushes the thread of that number (title: the client's name, or the number) and answers when
  // it closes. With a fallback the page offers to call or e-mail instead: it closes, then runs it.
  static base::Future<void> openForClient(ui::BuildContext& context,
                                          std::optional<std::int64_t> clientId,
                                          std::function<void()> fallback, std::string phone,
                                          std::string title);

  // The newest messages the inbox and a thread page read.
  static constexpr int kReadLimit = 400;
};

}  // namespace app

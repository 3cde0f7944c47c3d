// The signed-in user's notification feed: the newest rows the backend wrote for them, the unread
// count among those, read marks, and a desktop pop-up for each new row as it arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/in_app_notifications.h"
#include "base/change_notifier.h"
#include "base/future.h"
#include "base/json.h"

namespace notifications {
class DesktopNotifications;
}
namespace supabase {
class RealtimeChannel;
}

namespace app {

class InAppNotificationService : public base::ChangeNotifier {
 public:
  static InAppNotificationService& instance();

  static constexpr int kFeedLimit = 50;
  static constexpr int kPopupBaseId = 9100;
  // Repeats every hundred, so a newer pop-up replaces an older one of the same count.
  static int popupId(int unreadCount) { return kPopupBaseId + unreadCount % 100; }

  // Once per sign-in: refresh, then listen for the user's new rows. Errors opening the channel
  // reach the caller and leave it unstarted. Started for another user (an account switch without
  // a sign-out), it starts over for this one.
  base::Future<void> initialize();
  // Re-reads the newest rows; a failure keeps what was held. Listeners hear of each success.
  base::Future<void> refresh();
  // Backend errors reach the caller.
  base::Future<void> markRead(std::string id);
  base::Future<void> markAllRead();
  // Leaves the channel and forgets the feed, without telling listeners.
  base::Future<void> disposeService();

  std::vector<InAppNotificationsRow> notifications() const { return feed_; }
  int unreadCount() const { return unreadCount_; }
  bool started() const { return started_; }
  const std::shared_ptr<supabase::RealtimeChannel>& channel() const { return channel_; }

  // The desktop's notification facility; made on first start when none was given.
  void setDesktopNotifications(std::shared_ptr<notifications::DesktopNotifications> desktop);
  // Whether a new row is the user's own just-sent message, which raises no pop-up.
  using AlertGate =
      std::function<bool(const base::Json& row, const std::optional<std::string>& userId)>;
  void setAlertGate(AlertGate gate) { alertGate_ = std::move(gate); }

  // The handling of one inserted row (the realtime handler); completes after the pop-up.
  base::Future<void> onInserted(base::Json row);
  // Completes once the rows received so far are handled (tests).
  base::Future<void> insertsHandled() const { return inserts_; }

 private:
  InAppNotificationService() = default;
  base::Future<void> start();
  base::Future<void> startAfter(base::Future<void> running);
  void initDesktop();
  base::Future<void> subscribe();
  base::Future<void> showPopup(std::optional<std::string> title, std::optional<std::string> body);
  base::Future<void> handleInTurn(base::Future<void> previous, base::Json row);

  std::shared_ptr<notifications::DesktopNotifications> desktop_;
  std::shared_ptr<supabase::RealtimeChannel> channel_;
  std::vector<InAppNotificationsRow> feed_;
  int unreadCount_ = 0;
  bool started_ = false;
  std::string startedFor_;
  // Moves on at every stop, so that a read begun before it is dropped.
  std::uint64_t generation_ = 0;
  AlertGate alertGate_;
  base::Future<void> inserts_ = base::readyFuture();
  // A start under way; a second caller joins it rather than subscribing again.
  std::optional<base::Future<void>> starting_;
};

}  // namespace app

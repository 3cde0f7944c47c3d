/*
 * Keeps the signed-in user's feed in memory and raises a pop-up for each new row that passes the
 * gate and the user's preferences. initialize reads the feed and then joins a realtime channel;
 * each insert on it queues a turn that re-reads the feed before showing anything. Everything here
 * can be overtaken by a sign-out or an account switch while it waits, so start and refresh compare
 * generation_ and the user id before and after their waits and drop what is out of date.
 */
#include "app/services/notify/in_app_notification_service.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/notify/user_notification_preferences_service.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/notifications/freedesktop_notifications.h"
#include "platform/supabase/realtime.h"

namespace app {
namespace {

constexpr const char* kChannelPrefix = "in_app_notifications_";

// Asked anew each time and not cached, which is what lets callers notice that the user changed
// during a wait.
std::optional<std::string> feedUserId() {
  auto user = SupaLoom::client()->auth().currentUser();
  if (!user) return std::nullopt;
  return user->id;
}

// A missing key, a null and a value that is not text all give none.
std::optional<std::string> textOf(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

base::Future<void> setReadNow(const std::string& id) {
  co_await InAppNotificationsTable().update(
      {{"read_at", base::DateTime::nowUtc().toIso8601String()}},
      [id](supabase::PostgrestQuery q) { return q.eq("id", id); });
}

}  // namespace

InAppNotificationService& InAppNotificationService::instance() {
  static InAppNotificationService service;
  return service;
}

void InAppNotificationService::setDesktopNotifications(
    std::shared_ptr<notifications::DesktopNotifications> desktop) {
  desktop_ = std::move(desktop);
}

void InAppNotificationService::initDesktop() {
  // A facility set beforehand is kept. If making one fails, desktop_ stays empty and showPopup
  // does nothing, while the feed still works.
  if (desktop_) return;
  try {
    desktop_ = std::make_shared<notifications::FreedesktopNotifications>("Baltrune");
  } catch (const std::exception& e) {
    base::debugConsole(std::string("InAppNotificationService._initLocalPlugin: ") + e.what());
  }
}

base::Future<void> InAppNotificationService::initialize() {
  // The newest start takes the place of the one it waits for, so a third caller waits for the
  // second and the starts form a chain.
  starting_ = starting_ && !starting_->isReady() ? startAfter(*starting_) : start();
  return *starting_;
}

// Waits for the start that runs, then starts unless it left the feed started for this user (it
// may have been stopped meanwhile), so two starts never open two channels.
base::Future<void> InAppNotificationService::startAfter(base::Future<void> running) {
  try {
    co_await running;
  } catch (...) {
    // That start's caller has its error.
  }
  co_await start();
}

base::Future<void> InAppNotificationService::start() {
  const auto userId = feedUserId();
  if (started_ && userId && *userId == startedFor_) co_return;
  if (!userId) co_return;
  if (started_) co_await disposeService();
  // Read after disposeService, which moves the counter on; read before it, the check below would
  // take every account switch for a stop.
  const auto generation = generation_;
  initDesktop();
  co_await refresh();
  co_await subscribe();
  // Stopped meanwhile (a sign-out): this start's channel is not the feed's.
  if (generation != generation_ || feedUserId() != userId) {
    if (channel_) channel_->unsubscribe();
    channel_.reset();
    co_return;
  }
  // Set only once the channel is joined, so when subscribe throws, the next initialize tries
  // again.
  started_ = true;
  startedFor_ = *userId;
}

base::Future<void> InAppNotificationService::refresh() {
  try {
    const auto userId = feedUserId();
    if (!userId) co_return;
    const auto generation = generation_;
    auto rows = co_await InAppNotificationsTable().queryRows(
        [uid = *userId](supabase::PostgrestQuery q) {
          return q.eq("user_id", uid).order("created_at", false);
        },
        kFeedLimit);
    // Read before a sign-out or an account switch: not the feed of whoever is here now.
    if (generation != generation_ || feedUserId() != userId) co_return;
    // Counted before the rows are moved into feed_, and only among the rows read, so it cannot
    // exceed kFeedLimit.
    unreadCount_ = static_cast<int>(std::count_if(
        rows.begin(), rows.end(), [](const InAppNotificationsRow& r) { return !r.readAt(); }));
    feed_ = std::move(rows);
    notifyListeners();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("InAppNotificationService.refresh: ") + e.what());
  }
}

base::Future<void> InAppNotificationService::subscribe() {
  const auto userId = feedUserId();
  if (!userId) co_return;
  if (channel_) {
    channel_->unsubscribe();
    channel_.reset();
  }
  auto channel = SupaLoom::client()->realtime().channel(kChannelPrefix + *userId);
  channel->onPostgresChanges("INSERT", "public", "in_app_notifications", "user_id=eq." + *userId,
                             [](const supabase::PostgresChange& change) {
                               base::unawaited(instance().onInserted(change.newRecord));
                             });
  // Shared with the status callback, which may still be called after this coroutine has ended.
  auto joined = std::make_shared<base::Completer<void>>();
  channel->subscribe([joined](supabase::ChannelStatus status, const std::string& message) {
    // The first status decides the wait; later ones must not complete it a second time.
    if (joined->isCompleted()) return;
    if (status == supabase::ChannelStatus::kSubscribed) {
      joined->complete();
    } else {
      joined->completeError(std::make_exception_ptr(std::runtime_error(
          "notification channel not joined" + (message.empty() ? "" : ": " + message))));
    }
  });
  try {
    co_await joined->future();
  } catch (...) {
    // The channel is left before the error goes on through start to the caller of initialize;
    // channel_ stays empty.
    channel->unsubscribe();
    throw;
  }
  channel_ = std::move(channel);
}

base::Future<void> InAppNotificationService::onInserted(base::Json row) {
  // Each row waits for the one before it, so pop-ups appear in the order of arrival and refreshes
  // for inserts do not overlap.
  inserts_ = handleInTurn(inserts_, std::move(row));
  return inserts_;
}

base::Future<void> InAppNotificationService::handleInTurn(base::Future<void> previous,
                                                          base::Json row) {
  try {
    co_await previous;
  } catch (...) {
    // Logged by the turn that failed.
  }
  try {
    // The refresh comes first because the pop-up's id is made from the unread count: with 3
    // unread, the new row included, it is 9103.
    co_await refresh();
    // The gate holds back only the pop-up; the feed already shows the row.
    if (alertGate_ && alertGate_(row, feedUserId())) co_return;
    co_await showPopup(textOf(row, "title"), textOf(row, "body"));
  } catch (const std::exception& e) {
    base::debugConsole(std::string("InAppNotificationService pop-up: ") + e.what());
  }
}

base::Future<void> InAppNotificationService::showPopup(std::optional<std::string> title,
                                                       std::optional<std::string> body) {
  const auto prefs = co_await UserNotificationPreferencesService::instance().load();
  if (!prefs.notificationsEnabled || !prefs.pushEnabled) co_return;
  if (!desktop_) co_return;
  co_await desktop_->show({.id = popupId(unreadCount_),
                           .title = title.value_or("New notification"),
                           .body = body.value_or("")});
}

base::Future<void> InAppNotificationService::markRead(std::string id) {
  // When the update throws, the refresh is skipped and the held feed stays as it was.
  co_await setReadNow(id);
  co_await refresh();
}

base::Future<void> InAppNotificationService::markAllRead() {
  // The ids are copied out first, because a refresh during the waits below may replace feed_. Only
  // rows held in the feed are marked, and an error part way leaves the earlier ones marked.
  std::vector<std::string> unread;
  for (const auto& row : feed_)
    if (!row.readAt()) unread.push_back(row.id());
  for (const auto& id : unread) co_await setReadNow(id);
  co_await refresh();
}

base::Future<void> InAppNotificationService::disposeService() {
  if (channel_) channel_->unsubscribe();
  channel_.reset();
  started_ = false;
  startedFor_.clear();
  // Makes a refresh or start that is still waiting drop its result, even if the same user signs in
  // again before it resumes.
  ++generation_;
  feed_.clear();
  unreadCount_ = 0;
  co_return;
}

}  // namespace app

/*
 * Turns a per-user switch into a position stream and a backend row, and offers team pins and
 * single fixes beside it. enableSharing and loadSharingPreference set trackingUser_ and start the
 * stream; each fix then runs through onPosition, uploadStep and uploadPosition to an upsert.
 * Switching off ends the stream first and then clears the row, with a stored marker that survives
 * a failed write. Other calls can run while a coroutine waits, so the code compares the user,
 * optOuts_ and accountRuns_ again after a co_await before acting on older state.
 */
#include "app/services/location/location_tracking_service.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"

namespace app {

namespace {

// Empty when nobody is signed in, so callers test for an empty id instead of an optional.
std::string currentUserId() {
  const auto& user = AuthService::instance().currentUser();
  return user ? user->id : std::string();
}

// Gives each account its own entry on a shared device: "k" and user "42" make "k:42".
std::string keyFor(const char* key, const std::string& userId) {
  return std::string(key) + ":" + userId;
}

// JSON has no NaN or infinity, so a missing or non-finite reading both become null.
base::Json orNull(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? base::Json(*v) : base::Json();
}

// A preference write that may fail without stopping what follows.
base::Future<void> storeBool(std::string key, std::optional<bool> value) {
  try {
    auto store = co_await prefs::Preferences::getInstance();
    // No value removes the entry, which readBool then reports as false, the same as a stored
    // false.
    if (value)
      co_await store->setBool(key, *value);
    else
      co_await store->remove(key);
  } catch (const std::exception& e) {
    base::debugConsole("LocationTrackingService preference error: " + std::string(e.what()));
  }
}

// A missing entry and a failed read both give false, so sharing stays off unless a stored true can
// be read.
base::Future<bool> readBool(std::string key) {
  try {
    auto store = co_await prefs::Preferences::getInstance();
    co_return store->getBool(key).value_or(false);
  } catch (const std::exception& e) {
    base::debugConsole("LocationTrackingService preference error: " + std::string(e.what()));
  }
  co_return false;
}

bool granted(device::LocationPermission p) {
  return p == device::LocationPermission::always || p == device::LocationPermission::whileInUse;
}

}  // namespace

// ---- Pins -----------------------------------------------------------------------------------------

std::string TechLocationPin::lastSeenLabel(base::DateTime now) const {
  // The difference is in microseconds and the division truncates: 119 seconds is 1 minute and
  // reads "Just now", 120 seconds reads "2m ago". A time in the future gives a negative count and
  // also falls under the first case.
  const std::int64_t minutes = now.difference(updatedAt).count() / 60'000'000;
  if (minutes < 2) return "Just now";
  if (minutes < 60) return std::to_string(minutes) + "m ago";
  // Truncates as well: 119 minutes gives "1h ago".
  return std::to_string(minutes / 60) + "h ago";
}

std::string TechLocationPin::initials() const {
  std::string trimmed = name;
  const auto first = trimmed.find_first_not_of(" \t\n\r");
  const auto last = trimmed.find_last_not_of(" \t\n\r");
  // A name that is empty or only whitespace becomes an empty string here, and the result is then
  // empty too.
  trimmed = first == std::string::npos ? "" : trimmed.substr(first, last - first + 1);
  std::string out;
  std::size_t start = 0;
  // Looks at two pieces at most: "ana maria lopez" gives "AM". With two spaces in a row the second
  // piece is empty and adds nothing, so "Ana  Lopez" gives "A".
  for (int piece = 0; piece < 2 && start <= trimmed.size(); ++piece) {
    const std::size_t space = trimmed.find(' ', start);
    const std::string word = trimmed.substr(start, space == std::string::npos ? std::string::npos
                                                                              : space - start);
    if (!word.empty()) {
      // The whole first character, however many bytes it takes.
      std::size_t len = 1;
      // The lead byte of a UTF-8 character tells its length: 0xC3, which starts "é", lies between
      // 0xC0 and 0xE0 and so takes 2 bytes. Without the cast a signed char would be negative here
      // and fail these comparisons.
      const auto lead = static_cast<unsigned char>(word[0]);
      if (lead >= 0xf0) len = 4;
      else if (lead >= 0xe0) len = 3;
      else if (lead >= 0xc0) len = 2;
      out += word.substr(0, len);
    }
    if (space == std::string::npos) break;
    start = space + 1;
  }
  // Only ASCII letters are raised. The bytes of longer characters lie outside a to z and pass
  // through unchanged, so "élan" keeps a small "é".
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---- Sharing --------------------------------------------------------------------------------------

LocationTrackingService& LocationTrackingService::instance() {
  // Created on first use and not deleted, so the callbacks that capture this stay valid until the
  // process ends.
  static LocationTrackingService* service = new LocationTrackingService();
  return *service;
}

LocationTrackingService::LocationTrackingService() {
  // Registered once, for the one instance; sign-in, sign-out and account changes reach the service
  // through this listener.
  AuthService::instance().addListener([this] { onAuthChanged(); });
}

device::Geolocation& LocationTrackingService::geolocation() {
  return geolocation_ ? *geolocation_ : device::geolocation();
}

// Leaves optOuts_ and accountRuns_ alone: they matter only in comparison with a reading taken
// earlier, so their absolute value has no meaning.
void LocationTrackingService::resetForTesting() {
  stopTracking();
  announcedUser_.clear();
  sharingEnabled_ = false;
  trackingUser_.clear();
  lastPosition_.reset();
  lastUpload_.reset();
  uploadsFinished_ = 0;
}

// Runs as the auth listener and also straight from onPosition, so it must tolerate repeated calls.
// Clearing trackingUser_ keeps the first block from running twice for one change, and
// announcedUser_ does the same for the pending opt-out.
void LocationTrackingService::onAuthChanged() {
  const std::string user = currentUserId();
  if (!trackingUser_.empty() && user != trackingUser_) {
    // Signed out or another account: this user's position is not theirs to share.
    stopTracking();
    sharingEnabled_ = false;
    trackingUser_.clear();
    lastPosition_.reset();
    lastUpload_.reset();
    // An upload still under way for the old account compares this number when it ends and then
    // leaves lastUpload_ unset for the next run.
    ++accountRuns_;
    notifyListeners();
  }
  // A user who signs in (the app's start restoring a session included) gets an opt-out that did
  // not reach the backend sent again.
  if (!user.empty() && user != announcedUser_ && AuthService::instance().currentOrganizationId())
    base::unawaited(sendPendingOptOut(user));
  // Set after the check above, which needs the previous value. A user without an organization is
  // recorded as empty, so a later call, once the organization is known, still sends the pending
  // opt-out.
  announcedUser_ = AuthService::instance().currentOrganizationId() ? user : std::string();
}

base::Future<void> LocationTrackingService::loadSharingPreference() {
  const std::string user = currentUserId();
  if (user.empty()) {
    // Listeners are told only if something was really switched off.
    if (sharingEnabled_ || !trackingUser_.empty()) {
      stopTracking();
      sharingEnabled_ = false;
      trackingUser_.clear();
      notifyListeners();
    }
    co_return;
  }
  // Awaited before the switch is read, so the opt-out's write cannot land after the uploads that
  // startTracking below sets off.
  co_await sendPendingOptOut(user);
  const bool on = co_await readBool(keyFor(kPreferenceKey, user));
  if (currentUserId() != user) co_return;  // another account came meanwhile
  sharingEnabled_ = on;
  if (on) {
    trackingUser_ = user;
    startTracking();
  }
  notifyListeners();
}

base::Future<bool> LocationTrackingService::requestPermission() {
  try {
    device::Geolocation& location = geolocation();
    if (!co_await location.isLocationServiceEnabled()) co_return false;
    auto permission = co_await location.checkPermission();
    // Only an undecided or simple refusal leads to a prompt; deniedForever goes straight to
    // granted() and gives false.
    if (permission == device::LocationPermission::denied)
      permission = co_await location.requestPermission();
    co_return granted(permission);
  } catch (const std::exception& e) {
    base::debugConsole("LocationTrackingService.requestPermission: " + std::string(e.what()));
  }
  co_return false;
}

base::Future<bool> LocationTrackingService::enableSharing() {
  const std::string user = currentUserId();
  if (user.empty()) co_return false;
  if (!co_await requestPermission()) co_return false;
  // The permission prompt can stay open for long, and the consent must not be booked to an account
  // that signed in meanwhile.
  if (currentUserId() != user) co_return false;
  // Set before the writes below, so a disableSharing that runs during them finds the user to opt
  // out and its result is visible to the check further down.
  sharingEnabled_ = true;
  trackingUser_ = user;
  co_await storeBool(keyFor(kPreferenceKey, user), true);
  // Sharing again makes an opt-out still waiting moot.
  co_await storeBool(keyFor(kPendingOptOutKey, user), std::nullopt);
  // The result is not looked at: if this write fails, sharing still goes on, and the next
  // successful upload sets sharing_enabled in the row itself.
  if (const auto org = AuthService::instance().currentOrganizationId())
    co_await updateSharingFlag(true, user, *org);
  // disableSharing or an account change may have come during the awaits; starting the stream then
  // would track someone whose switch is off.
  if (trackingUser_ == user && sharingEnabled_) startTracking();
  notifyListeners();
  co_return true;
}

base::Future<void> LocationTrackingService::disableSharing() {
  // Prefers the user being tracked, since the opt-out belongs to whoever switched sharing on; the
  // signed-in user is the fallback when no tracking runs.
  const std::string user = trackingUser_.empty() ? currentUserId() : trackingUser_;
  // Everything up to the counter happens before the first co_await, so no new fix is taken while
  // the preference and the row are being written.
  sharingEnabled_ = false;
  stopTracking();
  trackingUser_.clear();
  ++optOuts_;
  if (!user.empty()) {
    co_await storeBool(keyFor(kPreferenceKey, user), false);
    co_await sendOptOut(user);
  }
  notifyListeners();
}

base::Future<void> LocationTrackingService::sendOptOut(std::string userId) {
  // Kept until the backend has taken the opt-out, so a failed one is sent at the next start.
  co_await storeBool(keyFor(kPendingOptOutKey, userId), true);
  const auto org = AuthService::instance().currentOrganizationId();
  // An absent organization is passed as an empty string, which is fine here because switching off
  // finds the row by user id alone. If that user is no longer signed in the call returns false and
  // the marker stays.
  if (co_await updateSharingFlag(false, userId, org.value_or("")))
    co_await storeBool(keyFor(kPendingOptOutKey, userId), std::nullopt);
}

// The id is taken by value because onAuthChanged does not await this coroutine, and a reference to
// its local could dangle after the first suspension.
base::Future<void> LocationTrackingService::sendPendingOptOut(std::string userId) {
  if (!co_await readBool(keyFor(kPendingOptOutKey, userId))) co_return;
  const auto org = AuthService::instance().currentOrganizationId();
  if (co_await updateSharingFlag(false, userId, org.value_or("")))
    co_await storeBool(keyFor(kPendingOptOutKey, userId), std::nullopt);
}

base::Future<bool> LocationTrackingService::updateSharingFlag(bool enabled, std::string userId,
                                                             std::string organization) {
  // The row is written only in the name of the signed-in user; callers see a refusal as a failed
  // write and keep their marker.
  if (userId.empty() || currentUserId() != userId) co_return false;
  const std::string now = base::DateTime::nowUtc().toIso8601String();
  try {
    if (enabled) {
      if (organization.empty()) co_return false;
      base::Json row = {{"user_id", userId},
                        {"organization_id", organization},
                        {"latitude", lastPosition_ ? lastPosition_->latitude : 0.0},
                        {"longitude", lastPosition_ ? lastPosition_->longitude : 0.0},
                        {"updated_at", now},
                        {"sharing_enabled", true}};
      // The upsert is keyed on user_id, so a repeat replaces that user's row rather than adding a
      // second. Switching off uses an update instead, which creates no row for a user who has
      // none.
      co_await SupaLoom::client()->from("technician_locations").upsert(std::move(row), "user_id").execute();
    } else {
      // Off clears the position wherever the row is, so nothing of it stays visible.
      base::Json row = {{"latitude", nullptr}, {"longitude", nullptr}, {"accuracy", nullptr},
                        {"heading", nullptr},  {"speed", nullptr},     {"updated_at", now},
                        {"sharing_enabled", false}};
      co_await SupaLoom::client()
          ->from("technician_locations")
          .update(std::move(row))
          .eq("user_id", userId)
          .execute();
    }
    co_return true;
  } catch (const std::exception& e) {
    base::debugConsole("LocationTrackingService._updateSharingFlag error: " + std::string(e.what()));
  }
  co_return false;
}

void LocationTrackingService::startTracking() {
  // Both enableSharing and loadSharingPreference end up here, possibly one after the other;
  // dropping the old subscription first keeps fixes from arriving twice.
  subscription_.cancel();
  subscription_ = geolocation().watchPositions(
      {.highAccuracy = true, .distanceFilterMeters = kDistanceFilterMeters},
      [this](const device::Position& p) { onPosition(p); },
      [](std::exception_ptr error) {
        base::debugConsole("LocationTrackingService stream error: " + base::describeError(error));
      });
}

// Ends the stream only. The switch and trackingUser_ are left to the caller, as startTracking can
// be called again afterwards.
void LocationTrackingService::stopTracking() {
  subscription_.cancel();
}

void LocationTrackingService::onPosition(const device::Position& position) {
  // Also drops a late fix after disableSharing, when trackingUser_ is empty but someone is signed
  // in.
  if (currentUserId() != trackingUser_) {
    onAuthChanged();  // the account changed before anyone announced it
    return;
  }
  lastPosition_ = position;
  notifyListeners();
  const base::DateTime moment = now();
  // Whole seconds are compared: at 59.9 seconds the count is 59 and the fix is skipped, at 60 it
  // is uploaded. A skipped fix still becomes lastPosition_ and reaches the listeners. With no
  // earlier upload the fix goes out at once.
  if (lastUpload_ &&
      moment.difference(*lastUpload_).count() / 1'000'000 < kUploadSpacingSeconds)
    return;
  base::unawaited(uploadStep(position, trackingUser_, moment));
}

base::Future<void> LocationTrackingService::uploadStep(device::Position position, std::string userId,
                                                       base::DateTime moment) {
  // Both counters are read before the first suspension, so any change made during the upload shows
  // up as a difference afterwards.
  const int optOuts = optOuts_, run = accountRuns_;
  co_await uploadPosition(std::move(position), userId);
  // Switched off while the upload was on its way: it may have landed after the opt-out and
  // shared the position again.
  if (optOuts_ != optOuts && !(sharingEnabled_ && trackingUser_ == userId))
    co_await sendOptOut(userId);
  // Set once the step is done, so a fix during the upload is measured from the one before; not
  // when another account took over meanwhile, whose run starts afresh.
  if (accountRuns_ == run) lastUpload_ = moment;
  // Counts failed and skipped uploads too, as uploadPosition logs its errors and returns normally.
  // lastUpload_ likewise moves on after a failure, so the next try waits for the full spacing.
  ++uploadsFinished_;
}

base::Future<void> LocationTrackingService::uploadPosition(device::Position p, std::string userId) {
  // Only for the user who switched sharing on, while they are signed in.
  const auto org = AuthService::instance().currentOrganizationId();
  // Checked again although onPosition has compared the user, because the row needs an organization
  // and that may be absent.
  if (userId.empty() || currentUserId() != userId || !org) co_return;
  base::Json row = {{"user_id", userId},
                    {"organization_id", *org},
                    {"latitude", p.latitude},
                    {"longitude", p.longitude},
                    {"accuracy", p.accuracyMeters},
                    {"heading", orNull(p.headingDegrees)},
                    {"speed", orNull(p.speedMetersPerSecond)},
                    {"updated_at", base::DateTime::nowUtc().toIso8601String()},
                    {"sharing_enabled", true}};
  try {
    co_await SupaLoom::client()->from("technician_locations").upsert(std::move(row), "user_id").execute();
  } catch (const std::exception& e) {
    base::debugConsole("LocationTrackingService._uploadPosition error: " + std::string(e.what()));
  }
}

base::Future<std::vector<TechLocationPin>> LocationTrackingService::loadTeamLocations() {
  std::vector<TechLocationPin> pins;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return pins;
  try {
    // Converted to UTC because updated_at is written in UTC. With 7200 seconds, a call at 12:00
    // UTC keeps rows from 10:00 on.
    const std::string since =
        now().toUtc().subtract(std::chrono::seconds(kRecentSeconds)).toIso8601String();
    // The filter on sharing_enabled also protects the parsing below: an opted-out row has null
    // coordinates, and reading null as a double throws.
    const base::Json rows = co_await SupaLoom::client()
                                ->from("technician_locations")
                                .select("*")
                                .eq("organization_id", *org)
                                .eq("sharing_enabled", true)
                                .gte("updated_at", since)
                                .execute();
    const base::Json technicians = co_await SupaLoom::client()
                                       ->from("technicians")
                                       .select("*")
                                       .eq("organization_id", *org)
                                       .eq("is_active", true)
                                       .execute();
    // Joins the two results by user id. Someone who shares but has no active technician record is
    // not found and shows as "Tech".
    std::map<std::string, std::string> names;
    for (const auto& t : technicians) {
      const auto& user = t.value("user_id", base::Json());
      names[user.is_string() ? user.get<std::string>() : ""] = t.at("full_name").get<std::string>();
    }
    for (const auto& row : rows) {
      const auto user = row.value("user_id", base::Json());
      auto name = names.find(user.is_string() ? user.get<std::string>() : "");
      pins.push_back({.name = name == names.end() ? "Tech" : name->second,
                      .latitude = row.at("latitude").get<double>(),
                      .longitude = row.at("longitude").get<double>(),
                      .updatedAt = base::DateTime::parse(row.at("updated_at").get<std::string>()).toLocal()});
    }
  } catch (const std::exception& e) {
    base::debugConsole("loadTeamLocations error: " + std::string(e.what()));
    // One unreadable row throws out of the loop, so the pins gathered before it are dropped and
    // the caller gets no partial list.
    pins.clear();
  }
  co_return pins;
}

// ---- One fix --------------------------------------------------------------------------------------

base::Future<std::optional<DevicePositionFix>> DevicePosition::current(
    device::Geolocation* geolocation) {
  // A null argument means the process's own position facility.
  device::Geolocation& location = geolocation ? *geolocation : device::geolocation();
  try {
    if (!co_await location.isLocationServiceEnabled()) co_return std::nullopt;
    auto permission = co_await location.checkPermission();
    if (permission == device::LocationPermission::denied)
      permission = co_await location.requestPermission();
    if (permission == device::LocationPermission::denied ||
        permission == device::LocationPermission::deniedForever)
      co_return std::nullopt;
    // The first position of a watch, or a time-out.
    struct Waiting {
      base::Completer<device::Position> done;
      base::Subscription watch;
      base::Clock::TimerId timer = 0;
    };
    // The callbacks hold weak pointers because this object owns the watch: strong ones would form
    // a cycle and keep it alive. They also do nothing if they fire after the coroutine has ended.
    auto waiting = std::make_shared<Waiting>();
    std::weak_ptr<Waiting> weak = waiting;
    waiting->watch = location.watchPositions(
        {.highAccuracy = true},
        [weak](const device::Position& p) {
          // Position, stream error and time-out compete for one completer; the first wins, and
          // isCompleted keeps a later one from completing it again.
          if (auto w = weak.lock(); w && !w->done.isCompleted()) w->done.complete(p);
        },
        [weak](std::exception_ptr error) {
          if (auto w = weak.lock(); w && !w->done.isCompleted()) w->done.completeError(error);
        });
    base::Clock& clock = base::Clock::current();
    // The deadline is absolute on the monotonic clock: now plus 20,000,000 microseconds. Changing
    // the wall clock does not shift it.
    waiting->timer = clock.schedule(clock.monotonicMicros() + kTimeLimit.count(), [weak] {
      if (auto w = weak.lock(); w && !w->done.isCompleted())
        w->done.completeError(std::make_exception_ptr(
            std::runtime_error("no position within 20 seconds")));
    });
    std::exception_ptr failure;
    std::optional<device::Position> fix;
    try {
      fix = co_await waiting->done.future();
    } catch (...) {
      // Held back so that the timer and the watch are cancelled on success and failure alike; the
      // rethrow then goes to the outer catch, which logs it and ends in nullopt.
      failure = std::current_exception();
    }
    clock.cancel(waiting->timer);
    waiting->watch.cancel();
    if (failure) std::rethrow_exception(failure);
    co_return DevicePositionFix{.lat = fix->latitude, .lng = fix->longitude, .accuracyM = fix->accuracyMeters};
  } catch (const std::exception& e) {
    base::debugConsole("DevicePosition.current: " + std::string(e.what()));
  }
  co_return std::nullopt;
}

}  // namespace app

#include "platform/intl/time_zone.h"

#include <cmath>

#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

namespace intl {

struct TimeZone::Impl {
  std::string id;
  std::unique_ptr<icu::TimeZone> zone;
  // The device's zone: offsets as the C library gives them, as every local time of the app has
  // them, also for a TZ rule ICU cannot read.
  bool device = false;
};

namespace {

std::shared_ptr<TimeZone::Impl> wrap(icu::TimeZone* zone) {
  auto impl = std::make_shared<TimeZone::Impl>();
  impl->zone.reset(zone);
  icu::UnicodeString id;
  zone->getID(id);
  id.toUTF8String(impl->id);
  return impl;
}

}  // namespace

std::optional<TimeZone> TimeZone::named(std::string_view id) {
  const icu::UnicodeString name = icu::UnicodeString::fromUTF8(
      icu::StringPiece(id.data(), static_cast<std::int32_t>(id.size())));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(name));
  // ICU answers an unknown id with its "Etc/Unknown" zone rather than failing.
  icu::UnicodeString got;
  if (!zone || zone->getID(got) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
  return TimeZone(wrap(zone.release()));
}

TimeZone TimeZone::host() {
  auto impl = wrap(icu::TimeZone::detectHostTimeZone());
  impl->device = true;
  return TimeZone(std::move(impl));
}

const std::string& TimeZone::id() const {
  return impl_->id;
}

base::Duration TimeZone::offsetAt(const base::DateTime& instant) const {
  if (impl_->device) return instant.toLocal().timeZoneOffset();
  const UDate ms = std::floor(static_cast<double>(instant.microsecondsSinceEpoch()) / 1000.0);
  std::int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  impl_->zone->getOffset(ms, false, raw, dst, status);
  if (U_FAILURE(status)) return base::Duration(0);
  return std::chrono::milliseconds(std::int64_t{raw} + dst);
}

}  // namespace intl

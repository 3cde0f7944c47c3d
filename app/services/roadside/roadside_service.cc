/*
 * Reads and writes roadside calls and job photos as coroutines over the backend client. Listing,
 * reading, creating and updating calls first resolve the signed-in organization and end quietly
 * without one; otherwise its id goes into the filter or the new row. Rows come back through
 * readCall, which also rewrites the photo addresses. Status, arrival promise and position changes
 * all pass through update, so the organization filter and the update time are applied in one
 * place. The photo import relies on the address helpers giving one spelling per object.
 */
#include "app/services/roadside/roadside_service.h"

#include <set>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/storage_object.h"

namespace app {
namespace {

constexpr const char* kCalls = "roadside_calls";
constexpr const char* kAttachments = "job_attachments";

std::string nowIso() { return base::DateTime::nowUtc().toIso8601String(); }

// The call as the screens read it, its photos at this backend's addresses.
RoadsideCall readCall(const base::Json& row) {
  RoadsideCall call = RoadsideCall::fromRow(row);
  // Rewritten in place, so screens and the import see the same form. Values that
  // roadsidePhotoAddress does not recognize stay in the list unchanged.
  for (auto& url : call.customerPhotoUrls) url = roadsidePhotoAddress(url);
  return call;
}

std::optional<std::string> organization() {
  return AuthService::instance().currentOrganizationId();
}

// Blank text is left out of the row altogether, so a form field holding only spaces is not stored
// as an empty string.
void putText(base::Json& row, const char* key, const std::optional<std::string>& text) {
  if (auto value = trimmedText(text); !value.empty()) row[key] = std::move(value);
}

// Only an unset value is skipped: false and 0 are answers and are written, which keeps a no apart
// from a question not asked.
template <typename T>
void putValue(base::Json& row, const char* key, const std::optional<T>& value) {
  if (value) row[key] = *value;
}

}  // namespace

// Ends in a slash so that an organization id can follow directly. It must stay in step with
// roadsidePhotoAddress, since the import tests addresses built there against this prefix.
std::string roadsidePhotoAddressPrefix() {
  return SupaLoom::client()->url() + "/storage/v1/object/authenticated/roadside-photos/";
}

std::string roadsidePhotoAddress(const std::string& stored) {
  const auto object = base::storageObjectName(stored);
  // The closing slash keeps out a bucket whose name merely begins with roadside-photos.
  if (!object || !object->starts_with("roadside-photos/")) return stored;
  return SupaLoom::client()->url() + "/storage/v1/object/authenticated/" + *object;
}

bool isRoadsidePhotoAddress(const std::string& url, const std::string& prefix,
                            const std::string& organizationId) {
  // The slash after the id matters: organization 12 must not match the folder 123. An empty id is
  // refused before any comparison.
  if (organizationId.empty() || !url.starts_with(prefix + organizationId + "/")) return false;
  const std::string_view rest = std::string_view(url).substr(prefix.size());
  // The rest starts at the organization's folder. A query, fragment, backslash, parent step or
  // doubled slash is refused, because the address could then name something other than the plain
  // object path the prefix test looked at.
  return rest.find_first_of("?#\\") == std::string_view::npos &&
         rest.find("..") == std::string_view::npos && rest.find("//") == std::string_view::npos;
}

RoadsideService& RoadsideService::instance() {
  // Created on first use and never deleted, so the reference stays valid until the process ends.
  static auto* service = new RoadsideService();
  return *service;
}

base::Future<std::vector<RoadsideCall>> RoadsideService::list(bool openOnly) {
  std::vector<RoadsideCall> calls;
  const auto org = organization();
  if (!org) co_return calls;
  auto query = SupaLoom::client()->from(kCalls);
  query.select("*").eq("organization_id", *org);
  // The filter runs before the limit, so closed calls do not use up any of the kListLimit places.
  if (openOnly) query.in("status", {"new", "dispatched", "en_route", "on_site"});
  query.order("created_at").limit(kListLimit);
  const base::Json rows = co_await query.execute();
  calls.reserve(rows.size());
  // readCall raises on a text or yes/no column of another type, so one malformed row ends the
  // whole listing instead of being left out.
  for (const auto& row : rows) calls.push_back(readCall(row));
  co_return calls;
}

base::Future<std::optional<RoadsideCall>> RoadsideService::byId(std::int64_t id) {
  const auto org = organization();
  if (!org) co_return std::nullopt;
  auto query = SupaLoom::client()->from(kCalls);
  // Filtering on both columns makes a call of another organization look the same as one that does
  // not exist.
  query.select("*").eq("id", id).eq("organization_id", *org);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  co_return readCall(*row);
}

// The draft is taken by value because a coroutine may be suspended after the caller's own object
// is gone.
base::Future<std::optional<RoadsideCall>> RoadsideService::create(RoadsideCallDraft draft) {
  const auto org = organization();
  if (!org) co_return std::nullopt;
  const auto& user = AuthService::instance().currentUser();
  base::Json row = base::Json::object();
  row["organization_id"] = *org;
  row["service_type"] = roadsideServiceTypeWire(draft.serviceType);
  row["status"] = roadsideStatusWire(RoadsideStatus::newCall);
  row["on_highway"] = draft.onHighway;
  // Without a user the column is sent as an explicit null, unlike the optional answers below,
  // which are left out.
  row["created_by"] = user ? base::Json(user->id) : base::Json();
  putValue(row, "latitude", draft.latitude);
  putValue(row, "longitude", draft.longitude);
  if (draft.locationSource)
    row["location_source"] = roadsideLocationSourceWire(*draft.locationSource);
  // The capture time belongs to a full position, so a lone latitude is stored without one.
  if (draft.latitude && draft.longitude) row["location_captured_at"] = nowIso();
  putText(row, "location_note", draft.locationNote);
  putValue(row, "vehicle_year", draft.vehicleYear);
  putText(row, "vehicle_make", draft.vehicleMake);
  putText(row, "vehicle_model", draft.vehicleModel);
  putValue(row, "is_safe_location", draft.isSafeLocation);
  putValue(row, "spare_available", draft.spareAvailable);
  putValue(row, "wheel_lock_key_available", draft.wheelLockKeyAvailable);
  putText(row, "contact_name", draft.contactName);
  putText(row, "contact_phone", draft.contactPhone);
  putText(row, "customer_notes", draft.customerNotes);
  auto query = SupaLoom::client()->from(kCalls);
  // Selecting after the insert brings the stored row back, so the returned call carries the id and
  // whatever else the backend filled in.
  query.insert(std::move(row)).select("*");
  const base::Json stored = co_await query.execute();
  if (!stored.is_array() || stored.empty()) co_return std::nullopt;
  co_return readCall(stored.front());
}

base::Future<void> RoadsideService::update(std::int64_t id, base::Json changes) {
  const auto org = organization();
  // Without an organization, or with nothing to change, this returns without writing, and the
  // caller gets no sign of it.
  if (!org || !changes.is_object() || changes.empty()) co_return;
  // Set after the caller's columns, so it replaces any updated_at passed in.
  changes["updated_at"] = nowIso();
  auto query = SupaLoom::client()->from(kCalls);
  query.update(std::move(changes)).eq("id", id).eq("organization_id", *org);
  co_await query.execute();
}

base::Future<void> RoadsideService::setStatus(std::int64_t id, RoadsideStatus status) {
  base::Json changes = {{"status", roadsideStatusWire(status)}};
  // Only these three statuses have a time column. Setting one of them again stamps it anew; any
  // other status changes the status column alone.
  switch (status) {
    case RoadsideStatus::dispatched: changes["dispatched_at"] = nowIso(); break;
    case RoadsideStatus::onSite: changes["arrived_at"] = nowIso(); break;
    case RoadsideStatus::completed: changes["completed_at"] = nowIso(); break;
    default: break;
  }
  co_await update(id, std::move(changes));
}

base::Future<void> RoadsideService::setPromisedEta(std::int64_t id, base::DateTime eta) {
  // Converted to UTC first, in line with the other times written here.
  co_await update(id, {{"promised_eta_at", eta.toUtc().toIso8601String()}});
}

base::Future<std::optional<DevicePositionFix>> RoadsideService::pinCurrentPosition(
    std::int64_t id, device::Geolocation* geolocation) {
  const auto fix = co_await DevicePosition::current(geolocation);
  if (!fix) co_return std::nullopt;
  // A missing accuracy is written as null on purpose: leaving the column out would keep the
  // accuracy of an earlier fix beside the new position, and locationIsVague would judge by it.
  co_await update(id, {
                          {"latitude", fix->lat},
                          {"longitude", fix->lng},
                          {"location_accuracy_m", fix->accuracyM ? base::Json(*fix->accuracyM)
                                                                 : base::Json()},
                          {"location_source", roadsideLocationSourceWire(
                                                  RoadsideLocationSource::staff)},
                          {"location_captured_at", nowIso()},
                      });
  co_return fix;
}

base::Future<JobPhotoGrouping> RoadsideService::jobPhotos(std::int64_t jobId) {
  auto query = SupaLoom::client()->from(kAttachments);
  // Every photo of the job, oldest first, past the server's row cap.
  query.select("*").eq("job_id", jobId);
  // The id settles the order of photos uploaded at the same moment.
  co_return JobPhotoGrouping::of(co_await query.listByKeys({"uploaded_at", "id"}));
}

base::Future<int> RoadsideService::importCustomerPhotosToJob(RoadsideCall call,
                                                             std::int64_t jobId) {
  if (call.customerPhotoUrls.empty()) co_return 0;
  auto present = SupaLoom::client()->from(kAttachments);
  present.select("id, file_url").eq("job_id", jobId);
  // Every photo on the job, past the server's row cap, so none is copied twice.
  const base::Json rowsOnJob = co_await present.listByKeys({"id"});
  std::set<std::string> onJob;
  for (const auto& row : rowsOnJob)
    if (const auto it = row.find("file_url"); it != row.end() && it->is_string())
      onJob.insert(it->get<std::string>());

  // The best known time wins: when the location was captured, else when the call was created, else
  // now. The last choice always has a value, so the dereference below holds.
  const auto captured = call.locationCapturedAt ? call.locationCapturedAt
                        : call.createdAt        ? call.createdAt
                                                : std::optional(base::DateTime::nowUtc());
  const std::string capturedAt = captured->toUtc().toIso8601String();
  const std::string prefix = roadsidePhotoAddressPrefix();
  base::Json rows = base::Json::array();
  for (std::size_t i = 0; i < call.customerPhotoUrls.size(); ++i) {
    // The same url is compared with onJob and stored as file_url, so a repeated import finds the
    // photos it added before and skips them.
    const std::string url = roadsidePhotoAddress(call.customerPhotoUrls[i]);
    // Only the portal upload's own objects of this organization become job photos.
    if (onJob.contains(url) || !isRoadsidePhotoAddress(url, prefix, call.organizationId)) continue;
    // The number in file_name is the position in the customer's list, skipped photos included: the
    // third photo of call 42 is customer_42_2.jpg even when the first two were already on the job.
    base::Json row = {
        {"job_id", jobId},
        {"organization_id", call.organizationId},
        {"file_url", url},
        {"file_name", "customer_" + std::to_string(call.id) + "_" + std::to_string(i) + ".jpg"},
        {"storage_provider", "supabase"},
        {"caption", "Sent by the customer"},
        {"photo_stage", "before"},
        {"photo_source", "customer"},
        {"captured_at", capturedAt},
    };
    putValue(row, "captured_latitude", call.latitude);
    putValue(row, "captured_longitude", call.longitude);
    rows.push_back(std::move(row));
  }
  if (rows.empty()) co_return 0;
  // Counted before the move, after which rows no longer holds the list.
  const int added = static_cast<int>(rows.size());
  auto insert = SupaLoom::client()->from(kAttachments);
  insert.insert(std::move(rows));
  co_await insert.execute();
  co_return added;
}

}  // namespace app

/*
 * Handles change requests from the shop: it lists and creates them, attaches photos, sets their
 * status and has the backend turn one into a change order. Rows become structs through fromMap,
 * which also picks up the photos, BOM name and order number nested in the same row. A submission
 * runs in steps: create the request, then for each photo upload the file and insert a row that
 * points to it. The caller-owned EcrSubmission records how far this got, so a repeated submit
 * resumes instead of starting over. The organization and user come from AuthService at the time of
 * each step that needs them.
 */
#include "app/services/engineering/ecr_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/id_labels.h"
#include "base/secure_random.h"

namespace app {

namespace {

using base::Json;

// The ids are the stored form and the labels are for display, so a label can be reworded freely
// while an id has to match existing rows. The order of the entries is the order of
// EcrReasons::all().
constexpr IdLabel<EcrReason> kReasons[] = {
    {EcrReason::doesNotFit, "does_not_fit", "Does not fit"},
    {EcrReason::wrongPart, "wrong_part", "Wrong part supplied"},
    {EcrReason::printError, "print_error", "Print or drawing is wrong"},
    {EcrReason::quality, "quality", "Quality problem"},
    {EcrReason::safety, "safety", "Safety concern"},
    {EcrReason::obsolete, "obsolete", "Part is obsolete or unavailable"},
    {EcrReason::costSaving, "cost_saving", "Cost saving idea"},
    {EcrReason::improvement, "improvement", "Improvement idea"},
    {EcrReason::other, "other", "Something else"},
};

// EcrSeverities::all() is a separate list, so a severity added here has to be added there too.
constexpr IdLabel<EcrSeverity> kSeverities[] = {
    {EcrSeverity::low, "low", "Low"},
    {EcrSeverity::normal, "normal", "Normal"},
    {EcrSeverity::high, "high", "High — holding up a build"},
    {EcrSeverity::safety, "safety", "Safety — stop work"},
};

// The result points into the given optional. Passing a temporary works only while the view is used
// within the same full expression, as the calls in fromMap do; storing the view would leave it
// dangling.
std::optional<std::string_view> textView(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

Json nullable(const auto& value) { return value ? Json(*value) : Json(); }

Json requesterIdOrNull() {
  const auto& user = AuthService::instance().currentUser();
  return user && !user->id.empty() ? Json(user->id) : Json();
}

std::string stampNow() { return base::DateTime::nowUtc().toIso8601String(); }

// Gives a pointer into the row, valid as long as the row is, or nullptr when the key is absent or
// holds something other than an object, such as the null of an empty join.
const Json* embedded(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

// Derived from kReasons by a lambda that runs once, on first use, so a new table entry appears
// here without a second edit.
const std::vector<EcrReason>& EcrReasons::all() {
  static const std::vector<EcrReason> values = [] {
    std::vector<EcrReason> out;
    for (const auto& e : kReasons) out.push_back(e.value);
    return out;
  }();
  return values;
}
std::string_view EcrReasons::id(EcrReason reason) { return idLabelOf(kReasons, reason).id; }
std::string_view EcrReasons::label(EcrReason reason) { return idLabelOf(kReasons, reason).label; }
EcrReason EcrReasons::fromId(std::optional<std::string_view> id) {
  return valueOfId(kReasons, id, EcrReason::other);
}

const std::vector<EcrSeverity>& EcrSeverities::all() {
  static const std::vector<EcrSeverity> values{EcrSeverity::low, EcrSeverity::normal,
                                               EcrSeverity::high, EcrSeverity::safety};
  return values;
}
std::string_view EcrSeverities::id(EcrSeverity severity) {
  return idLabelOf(kSeverities, severity).id;
}
std::string_view EcrSeverities::label(EcrSeverity severity) {
  return idLabelOf(kSeverities, severity).label;
}
EcrSeverity EcrSeverities::fromId(std::optional<std::string_view> id) {
  return valueOfId(kSeverities, id, EcrSeverity::normal);
}

EcrPhoto EcrPhoto::fromMap(const Json& row) {
  return {base::json::optional<std::string>(row, "url").value_or("")};
}

// Only the id is required. The texts, status, reason and severity fall back to defaults, so a
// sparse row still gives a usable request, while a row without an id throws and with it fails a
// whole list().
EngineeringChangeRequest EngineeringChangeRequest::fromMap(const Json& row) {
  EngineeringChangeRequest r;
  auto id = base::json::optional<std::int64_t>(row, "id");
  if (!id) throw base::JsonTypeError("field \"id\" is missing");
  r.id = *id;
  r.ecrNumber = base::json::optional<std::string>(row, "ecr_number").value_or("");
  r.title = base::json::optional<std::string>(row, "title").value_or("");
  r.status = base::json::optional<std::string>(row, "status").value_or("open");
  r.reason = EcrReasons::fromId(textView(base::json::optional<std::string>(row, "reason")));
  r.severity = EcrSeverities::fromId(textView(base::json::optional<std::string>(row, "severity")));
  r.description = base::json::optional<std::string>(row, "description");
  r.partId = base::json::optional<std::int64_t>(row, "part_id");
  r.partNumber = base::json::optional<std::string>(row, "part_number");
  r.bomId = base::json::optional<std::int64_t>(row, "bom_id");
  r.machineSerial = base::json::optional<std::string>(row, "machine_serial");
  r.resolution = base::json::optional<std::string>(row, "resolution");
  std::optional<base::DateTime> at;
  if (auto it = row.find("created_at"); it != row.end() && it->is_string())
    at = base::DateTime::tryParse(it->get<std::string>());
  // createdAt is not optional, so a missing or unreadable time is replaced by the moment of
  // parsing.
  r.createdAt = at ? *at : base::DateTime::now();
  // Array elements that are not objects are skipped, and a missing array leaves the request
  // without photos. The order of the array is kept, which is why the queries sort the embedded
  // photos.
  if (auto it = row.find("engineering_change_request_photos"); it != row.end() && it->is_array())
    for (const Json& photo : *it)
      if (photo.is_object()) r.photos.push_back(EcrPhoto::fromMap(photo));
  if (const Json* bom = embedded(row, "assembly_boms"))
    r.bomName = base::json::optional<std::string>(*bom, "name");
  if (const Json* eco = embedded(row, "engineering_change_orders"))
    r.ecoNumber = base::json::optional<std::string>(*eco, "eco_number");
  return r;
}

// An unlisted status is shown as stored.
std::string EngineeringChangeRequest::statusLabel() const {
  if (status == "open") return "Open";
  if (status == "under_review") return "Under review";
  if (status == "approved") return "Approved";
  if (status == "rejected") return "Rejected";
  if (status == "converted") return "Became a change order";
  if (status == "closed") return "Closed";
  return status;
}

EcrService& EcrService::instance() {
  static EcrService service;
  return service;
}

base::Future<std::vector<EngineeringChangeRequest>> EcrService::list() {
  std::vector<EngineeringChangeRequest> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  auto query = SupaLoom::client()->from("engineering_change_requests");
  // The last sort applies to the embedded photos, not to the requests: requests go by creation
  // time with the id settling ties, and the photos inside each go by ascending id.
  query.select(kColumns)
      .eq("organization_id", *organizationId)
      .order("created_at", false)
      .order("id", false)
      .order("id", true, false, "engineering_change_request_photos");
  const Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(EngineeringChangeRequest::fromMap(row));
  co_return out;
}

base::Future<std::optional<EngineeringChangeRequest>> EcrService::getById(std::int64_t id) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  auto query = SupaLoom::client()->from("engineering_change_requests");
  // The organization filter makes a request of another organization come back as none, and the
  // photo sort matches that of list().
  query.select(kColumns)
      .eq("id", id)
      .eq("organization_id", *organizationId)
      .order("id", true, false, "engineering_change_request_photos");
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  co_return EngineeringChangeRequest::fromMap(*row);
}

base::Future<EngineeringChangeRequest> EcrService::create(NewEcr request) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Organization required");
  auto query = SupaLoom::client()->from("engineering_change_requests");
  // No status is sent; the returned object takes it from the inserted row, or "open" if that has
  // none. The part, BOM and build order links are written as null, so a new request names its part
  // by part number text only.
  query
      .insert({{"organization_id", *organizationId},
               {"title", std::move(request.title)},
               {"description", nullable(request.description)},
               {"part_id", nullptr},
               {"part_number", nullable(request.partNumber)},
               {"bom_id", nullptr},
               {"build_order_id", nullptr},
               {"machine_serial", nullable(request.machineSerial)},
               {"reason", std::string(EcrReasons::id(request.reason))},
               {"severity", std::string(EcrSeverities::id(request.severity))},
               {"submitted_by", requesterIdOrNull()}})
      .select(kColumns);
  co_return EngineeringChangeRequest::fromMap(co_await query.single());
}

// Links an already uploaded file to the request by its URL; the bytes go up earlier, in
// uploadPhoto. Without an organization it returns without inserting.
base::Future<void> EcrService::addPhoto(std::int64_t ecrId, std::string url) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return;
  auto query = SupaLoom::client()->from("engineering_change_request_photos");
  query.insert({{"ecr_id", ecrId},
                {"organization_id", *organizationId},
                {"url", std::move(url)},
                {"caption", nullptr},
                {"created_by", requesterIdOrNull()}});
  co_await query.execute();
}

// The resolution is written on each call, so passing none clears an earlier one. The current user
// is recorded as reviewer whatever the new status is.
base::Future<void> EcrService::setStatus(std::int64_t ecrId, std::string status,
                                         std::optional<std::string> resolution) {
  // One stamp is taken for both columns, so the review time and the update time of one change are
  // identical.
  const std::string now = stampNow();
  auto query = SupaLoom::client()->from("engineering_change_requests");
  query
      .update({{"status", std::move(status)},
               {"resolution", nullable(resolution)},
               {"reviewed_by", requesterIdOrNull()},
               {"reviewed_at", now},
               {"updated_at", now}})
      .eq("id", ecrId);
  co_await query.execute();
}

// The creation happens in one backend function, which returns the id of the new order. A missing
// BOM is passed as null.
base::Future<std::int64_t> EcrService::promote(std::int64_t ecrId,
                                               std::optional<std::int64_t> bomId) {
  const Json answer = co_await SupaLoom::client()->rpc(
      "promote_change_request", {{"p_ecr_id", ecrId}, {"p_bom_id", nullable(bomId)}});
  const auto id = base::json::as<std::int64_t>(answer);
  // An answer that cannot be read as an integer is treated as a failure, so the caller never gets
  // a made-up order id.
  if (!id) throw std::runtime_error("The change order was not created.");
  co_return *id;
}

EcrPhotoObject EcrService::photoObject(std::string_view organizationId,
                                       std::string_view fileName) {
  std::string extension;
  // Takes the text after the last dot and lowers ASCII letters only, independent of the locale:
  // "Front.View.PNG" gives "png". A name without a dot leaves the extension empty.
  if (const auto dot = fileName.rfind('.'); dot != std::string_view::npos) {
    for (char c : fileName.substr(dot + 1))
      extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The name is the picker's; only a plain extension goes into a storage path.
  const bool plain = !extension.empty() && extension.find_first_not_of(
                                               "abcdefghijklmnopqrstuvwxyz0123456789") ==
                                               std::string::npos;
  // An empty extension, or one with a character such as a slash or space, becomes "jpg", so the
  // picked name cannot add path segments.
  if (!plain) extension = "jpg";
  unsigned char bytes[16];
  // The object name comes from 16 random bytes rather than from the picked name, so two photos
  // both called "image.jpg" get different paths.
  base::secureRandomBytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  // Each byte gives two hex digits, high half first: 0xAF becomes "af". The 16 bytes make a name
  // of 32 characters.
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return {"ecr/" + std::string(organizationId) + "/" + name + "." + extension,
          extension == "png" ? "image/png" : "image/jpeg"};
}

// The photo is taken by reference and read after the coroutine starts, so it has to live until the
// future completes. In submit it does, because the vector belongs to that coroutine's own frame.
base::Future<std::optional<std::string>> EcrService::uploadPhoto(const PendingEcrPhoto& photo) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return std::nullopt;
  const EcrPhotoObject object = photoObject(*organizationId, photo.name);
  auto bucket = SupaLoom::client()->storage().from(kBucket);
  // With upsert off, a path that already exists is not overwritten. The URL is built only after
  // the upload has finished, so a failed upload yields none.
  co_await bucket.upload(object.path, photo.bytes,
                         {.contentType = object.contentType, .cacheControl = "3600",
                          .upsert = false});
  co_return bucket.getPublicUrl(object.path);
}

// The submission is held by reference across the awaits and has to outlive the future. For a
// retry, pass the same submission and the same photos in the same order, because progress is kept
// as an index into that vector.
base::Future<EngineeringChangeRequest> EcrService::submit(EcrSubmission& submission,
                                                          NewEcr request,
                                                          std::vector<PendingEcrPhoto> photos) {
  // Created is set only once create has succeeded, so a failed attempt is tried again in full.
  // After that the request argument is ignored, and a retry does not make a second request.
  if (!submission.created) {
    submission.created = co_await create(std::move(request));
    submission.photosDone = 0;
    submission.uploadedUrl.reset();
  }
  const std::int64_t id = submission.created->id;
  // With three photos and a failure while linking the second, photosDone is 1 and uploadedUrl is
  // still set. The next call skips the first photo and the second upload, links the second photo
  // and goes on to the third.
  while (submission.photosDone < photos.size()) {
    if (!submission.uploadedUrl)
      submission.uploadedUrl = co_await uploadPhoto(photos[submission.photosDone]);
    if (submission.uploadedUrl) co_await addPhoto(id, *submission.uploadedUrl);
    // The URL has to be cleared before the next round; otherwise the next photo would skip its
    // upload and be linked to the previous file. No await lies between this and the increment, so
    // the two change together.
    submission.uploadedUrl.reset();
    ++submission.photosDone;
  }
  // Returns a copy of the request as it was at creation, so its photo list does not include the
  // photos added above. The submission keeps its state, and calling again with it once all photos
  // are done sends nothing.
  co_return *submission.created;
}

}  // namespace app

/*
 * Creates, edits, retires and lists catalog parts, kept in the backend's parts table and mirrored
 * in the device's local_parts. Creation settles the organization, number and description, looks
 * for duplicates, and inserts on the backend before copying to the device. An edit runs the other
 * way: it is stored on the device as unsynced and then pushed, so it survives a failed push.
 * Retiring goes to the backend first again. The steps share the part_id key, which is built from a
 * millisecond and ties the two copies together, and the user and organization held by AuthService.
 * The writing calls end by raising a change of "parts".
 */
#include "app/services/parts/part_catalog_service.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/parts/part_naming.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/secure_random.h"
#include "base/time.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

constexpr const char* kTag = "PartCatalogService";
constexpr const char* kPhotoBucket = "org-assets";
// Keys that another device took in the same millisecond are skipped, up to this many.
constexpr int kKeyAttempts = 50;

// Keeps the difference between missing and blank: no value stays null, while "  " becomes an empty
// string. Use nullWhenBlank() where both should be stored as null.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return trimText(*text);
}
std::optional<std::string> nullWhenBlank(const std::optional<std::string>& text) {
  auto t = trimmedOrNull(text);
  if (!t || t->empty()) return std::nullopt;
  return t;
}
bool isBlank(const std::optional<std::string>& text) {
  return !text || trimText(*text).empty();
}

// A missing value becomes an explicit JSON null, so the column is still named in the row that is
// sent.
base::Json jsonOf(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json(nullptr);
}
base::Json jsonOf(const std::optional<double>& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

// Editing rights in either of the two areas are enough.
bool canEditParts() {
  auto& access = RoleAccessService::instance();
  return access.canEdit(AppArea::inventoryOps) || access.canEdit(AppArea::navParts);
}

// Gives an empty string when there is no context or its id is blank, so callers have one case to
// test. The copy also stays valid when the context is replaced during an await.
std::string currentOrganizationId() {
  const auto& context = AuthService::instance().organizationContext();
  return context ? trimText(context->organizationId) : std::string();
}

std::int64_t nowMillis() {
  return base::DateTime::nowUtc().millisecondsSinceEpoch();
}
std::string utcText(std::int64_t millis) {
  return base::DateTime::fromMillisecondsSinceEpoch(millis, /*isUtc=*/true).toIso8601String();
}

// For example, 1700000000123 gives "PN-1700000000123". Two parts made in the same millisecond get
// the same key, which createPart() resolves by counting up.
std::string keyFor(std::int64_t millis) {
  return "PN-" + std::to_string(millis);
}

// The error as the backend put it, with the constraint or column it names.
std::string fullErrorText(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the type behind an exception_ptr is reached. The details and hint are
    // added because createPart() searches this text for constraint and column names.
    std::rethrow_exception(error);
  } catch (const supabase::PostgrestException& e) {
    return std::string(e.what()) + " " + e.message() + " " + e.details() + " " + e.hint();
  } catch (...) {
    return base::describeError(error);
  }
}

// A plain, case-sensitive search. The two key names looked for in createPart() do not contain each
// other, so one cannot be taken for the other.
bool mentions(const std::string& text, const char* name) {
  return text.find(name) != std::string::npos;
}

}  // namespace

PartCatalogService& PartCatalogService::instance() {
  static PartCatalogService service;
  return service;
}

// A part is hidden when is_active is false or status is "inactive"; either one is enough. Missing
// or null values, or ones of another type, count as active, so rows without these columns stay
// listed.
bool PartCatalogService::isListedActive(const PartsRow& part) {
  const base::Json& data = part.data();
  const auto flag = data.find("is_active");
  if (flag != data.end() && flag->is_boolean() && !flag->get<bool>()) return false;
  const auto status = data.find("status");
  return status == data.end() || !status->is_string() || status->get<std::string>() != "inactive";
}

// Takes the text after the last dot, in lower case: "Shot.PNG" gives png. A name without a dot or
// with another extension is treated as jpg, and "jpeg" keeps its own spelling in the stored name.
PartPhotoTarget PartCatalogService::photoTargetFor(const std::string& fileName) {
  std::string extension;
  const auto dot = fileName.rfind('.');
  if (dot != std::string::npos) {
    extension = fileName.substr(dot + 1);
    // The unsigned char parameter is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  if (extension == "png") return {"png", "image/png"};
  if (extension == "webp") return {"webp", "image/webp"};
  if (extension == "jpeg") return {"jpeg", "image/jpeg"};
  return {"jpg", "image/jpeg"};
}

std::optional<std::string> PartCatalogService::normalizeUrl(const std::optional<std::string>& url) {
  const auto link = nullWhenBlank(url);
  if (!link) return std::nullopt;
  if (link->starts_with("http://") || link->starts_with("https://")) return link;
  return "https://" + *link;
}

// Stores the photo under a path made of the organization and part key, and returns its public
// address. The arguments are taken by value so that they live in the coroutine while the upload is
// pending.
base::Future<std::string> PartCatalogService::uploadPartPhoto(std::string bytes,
                                                              std::string fileName,
                                                              std::string organizationId,
                                                              std::string partId) {
  const PartPhotoTarget target = photoTargetFor(fileName);
  const std::string path = organizationId + "/parts/" + partId + "/photo." + target.extension;
  auto bucket = SupaLoom::client()->storage().from(kPhotoBucket);
  // The path is the same for a later photo with the same extension, so upsert is needed for a
  // replacement to be accepted.
  co_await bucket.upload(
      path, std::move(bytes),
      {.contentType = target.contentType, .cacheControl = "3600", .upsert = true});
  // A replaced photo gets a new address, so no cache serves the old one.
  co_return bucket.getPublicUrl(path) + "?t=" + std::to_string(nowMillis());
}

// The backend is the authority here: the device's copy is written after the insert succeeded, so a
// refused part leaves no local row. An empty partId with duplicates in the result means that
// nothing was created; other refusals are thrown.
base::Future<PartCatalogResult> PartCatalogService::createPart(PartCatalogInput input) {
  if (!canEditParts()) throw std::runtime_error(kNoCreateRight);
  auto& auth = AuthService::instance();
  if (!auth.currentUser() || auth.currentUser()->id.empty()) throw std::runtime_error(kSignInFirst);
  // Copied before the first await, since the signed-in user could change while this is suspended.
  const std::string userId = auth.currentUser()->id;

  std::string org = currentOrganizationId();
  // A refresh comes first, because the user may already belong to an organization that the context
  // lacks. A personal one is requested only if that finds nothing, and its problem text is used
  // only when there is still no organization.
  if (org.empty()) {
    co_await auth.refreshOrganizationContext();
    org = currentOrganizationId();
  }
  if (org.empty()) {
    const auto problem = co_await auth.ensurePersonalOrganization();
    org = currentOrganizationId();
    if (org.empty()) throw std::runtime_error(problem.value_or(kNoOrganization));
  }

  auto typedNumber = trimmedOrNull(input.partNumber);
  const auto mfgNumber = trimmedOrNull(input.mfgPartNumber);
  const auto userDescription = trimmedOrNull(input.userDescription);
  const auto manufacturer = nullWhenBlank(input.manufacturer);
  // The manufacturer wins over the brand for naming. The manufacturer column further down takes
  // just the manufacturer, so a brand does not end up there.
  const auto maker = manufacturer ? manufacturer : trimmedOrNull(input.brand);

  auto& naming = PartNamingService::instance();
  const auto templated = co_await naming.buildPartNumber({.barcode = input.barcode,
                                                          .brand = maker,
                                                          .mfgPartNumber = mfgNumber,
                                                          .partNumber = typedNumber,
                                                          .partType = input.partType,
                                                          .userDescription = userDescription});
  // The template's number fills a gap and does not replace a typed one: "MY-1" stays even if the
  // template yields "valve-V1".
  if ((!typedNumber || typedNumber->empty()) && templated && !templated->empty())
    typedNumber = templated;
  // The random 8 characters are the last resort, so that a part with no naming input still gets a
  // number.
  const std::string partNumber = PartMfgFallback::resolvePartNumber(
      input.barcode, base::uuidV4().substr(0, 8), mfgNumber, typedNumber);

  std::optional<std::string> description = trimmedOrNull(input.description);
  if (!description || description->empty()) {
    const base::Json preferences = co_await naming.getPreferences();
    const bool hasType = input.partType && !input.partType->empty();
    // The template is used when it is switched on and there is a user description or type to put
    // into it. Otherwise the description stays blank for resolveDescription() to fill.
    if (PartNamingService::autoApplyOf(preferences) && (!isBlank(userDescription) || hasType)) {
      description = co_await naming.buildDescription({.barcode = input.barcode,
                                                      .brand = maker,
                                                      .mfgPartNumber = mfgNumber,
                                                      .partNumber = partNumber,
                                                      .partType = input.partType,
                                                      .userDescription = userDescription});
    }
  }
  const std::string finalDescription = PartMfgFallback::resolveDescription(
      description, maker, mfgNumber, partNumber, input.partType, userDescription);

  // Searches with the resolved number and description, so generated values are compared as well.
  // This comes before the upload and the insert, so a refusal leaves nothing behind.
  auto duplicates =
      co_await PartDuplicateService::instance().findDuplicates({.barcode = input.barcode,
                                                                .description = finalDescription,
                                                                .mfgPartNumber = mfgNumber,
                                                                .partNumber = partNumber});
  if (!duplicates.empty() && !input.forceDespiteDuplicates)
    co_return PartCatalogResult{.partId = "", .duplicates = std::move(duplicates)};

  // A key this device already holds is skipped; one the backend holds is refused by its unique
  // key below, and the next millisecond is tried.
  auto& local = SQLiteManager::instance();
  bool localOpen = true;
  try {
    co_await local.initialize();
  } catch (const std::exception& e) {
    // A device database that fails to open does not stop the creation. The key check and the local
    // copy are then skipped.
    localOpen = false;
    base::debugConsole(std::string("PartCatalogService sqlite insert: ") + e.what());
  }
  std::int64_t millis = nowMillis();
  // This lambda is a coroutine that captures by reference. It works because the lambda is a named
  // local that outlives its calls, and each call is awaited in this function.
  const auto keyFree = [&](std::int64_t at) -> base::Future<bool> {
    if (!localOpen) co_return true;
    co_return (co_await local.getPart(keyFor(at))).empty();
  };
  while (!co_await keyFree(millis)) ++millis;
  // The creation time is fixed here, while millis may still move on. If ...123 and ...124 are
  // taken, the key ends in 125 and created_at still says 123.
  const std::int64_t createdMillis = millis;

  std::optional<std::string> imageUrl = nullWhenBlank(input.imageUrl);
  // The upload runs before the insert so that its address can go into the row. If it fails, the
  // part is still created, with the address from the input if there was one.
  if (input.photoBytes && !input.photoBytes->empty()) {
    try {
      imageUrl = co_await uploadPartPhoto(
          *input.photoBytes, input.photoFileName.value_or("photo.jpg"), org, keyFor(millis));
    } catch (...) {
      AppLogger::warn(kTag, "Part photo upload deferred",
                      base::describeError(std::current_exception()));
    }
  }

  const std::string status = input.status.value_or("active");
  // A missing value does not equal "make", so both null and unknown text become "buy".
  const std::string sourcing = input.sourcing == "make" ? "make" : "buy";
  const auto barcode = trimmedOrNull(input.barcode);
  const auto filePath = nullWhenBlank(input.filePath);
  const auto websiteUrl = normalizeUrl(input.websiteUrl);
  // This row is reused by the attempts below, which change just the key, the times and possibly
  // the image column.
  base::Json row{{"part_number", partNumber},
                 {"mfg_part_number", jsonOf(mfgNumber)},
                 {"description", finalDescription},
                 {"quantity", input.quantity},
                 {"unit", jsonOf(input.unit)},
                 {"cost", jsonOf(input.cost)},
                 {"price", jsonOf(input.price)},
                 {"safety_stock", nullptr},
                 {"barcode", jsonOf(barcode)},
                 {"notes", jsonOf(input.notes)},
                 {"part_type", jsonOf(input.partType)},
                 {"sourcing", sourcing},
                 {"file_path", jsonOf(filePath)},
                 {"website_url", jsonOf(websiteUrl)},
                 {"image_url", jsonOf(imageUrl)},
                 {"manufacturer", jsonOf(manufacturer)},
                 {"status", status},
                 {"is_active", status != "inactive"},
                 {"user_id", userId},
                 {"organization_id", org}};

  base::Json inserted;
  bool retriedWithoutImage = false;
  for (int attempt = 0;; ++attempt) {
    row["part_id"] = keyFor(millis);
    row["created_at"] = row["updated_at"] = utcText(createdMillis);
    // Kept outside the handler because C++ does not allow co_await inside a catch block, and
    // choosing the next key has to await the device.
    std::exception_ptr failure;
    try {
      auto query = SupaLoom::client()->from("parts");
      query.insert(row).select("*");
      inserted = co_await query.single();
      break;
    } catch (...) {
      failure = std::current_exception();
    }
    const std::string text = fullErrorText(failure);
    base::debugConsole("PartCatalogService supabase insert: " + base::describeError(failure));
    // Both the error kind and the key's name must match, since a taken part number is a unique
    // violation too. After 50 attempts the error is passed on instead of looping further.
    if (supabase::isUniqueViolation(failure) && mentions(text, "parts_org_part_id_key") &&
        attempt < kKeyAttempts) {
      // At least one step forward is needed, because the backend has just refused this key. Keys
      // that the device holds are then skipped without another round trip.
      do ++millis;
      while (!co_await keyFree(millis));
      continue;
    }
    if (supabase::isUniqueViolation(failure) && mentions(text, "parts_org_part_number_key"))
      throw std::runtime_error("Part number " + partNumber + " is already in the catalog.");
    // An older backend without the image column gets the part without it.
    if (imageUrl && !retriedWithoutImage && mentions(text, "image_url")) {
      row.erase("image_url");
      retriedWithoutImage = true;
      continue;
    }
    // Other errors go to the caller unchanged, before anything is written to the device.
    std::rethrow_exception(failure);
  }
  const std::string partId = keyFor(millis);

  if (localOpen) {
    try {
      LocalPartValues values{
          .partId = partId,
          .partNumber = partNumber,
          .mfgPartNumber = mfgNumber,
          .description = finalDescription,
          .quantity = input.quantity,
          .unit = input.unit,
          .cost = input.cost,
          .price = input.price,
          .barcode = barcode,
          .notes = input.notes,
          .createdAt = base::DateTime::fromMillisecondsSinceEpoch(createdMillis, true),
          .updatedAt = base::DateTime::fromMillisecondsSinceEpoch(createdMillis, true),
          .partType = input.partType,
          .filePath = filePath,
          .websiteUrl = websiteUrl,
          .imageUrl = imageUrl,
          .status = status,
          .sourcing = sourcing,
          .manufacturer = manufacturer,
      };
      // The part already exists on the backend at this point, so a failure here is logged and does
      // not turn the creation into an error.
      co_await local.insertLocalPart(values);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("PartCatalogService sqlite insert: ") + e.what());
    }
  }

  co_await AnalyticsService::instance().track(
      "part_created", {{"has_web_link", input.websiteUrl && !input.websiteUrl->empty()},
                       {"has_barcode", input.barcode && !input.barcode->empty()},
                       {"has_file_path", filePath.has_value()},
                       {"has_image", imageUrl.has_value()}});
  TableChanges::raise("parts");
  co_return PartCatalogResult{.partId = partId, .duplicates = std::move(duplicates)};
}

// Writes the device's row first and then the backend's. Without a user the edit ends on the
// device; with one, a failed push is thrown only if the device has no row to hold the edit.
base::Future<void> PartCatalogService::updatePart(PartCatalogInput input, std::string partId) {
  if (!canEditParts()) throw std::runtime_error(kNoEditRight);
  const auto status = nullWhenBlank(input.status).value_or("active");
  const std::string sourcing = input.sourcing == "make" ? "make" : "buy";
  // One list feeds both the device and the backend, so the two cannot drift apart. Columns named
  // here are overwritten even when the input lacks them: without notes, the stored notes become
  // null.
  sqlite::ColumnValues mirrored = {
      {"part_number", trimmedOrNull(input.partNumber)},
      {"mfg_part_number", trimmedOrNull(input.mfgPartNumber)},
      {"description", trimmedOrNull(input.description)},
      {"quantity", input.quantity},
      {"unit", trimmedOrNull(input.unit)},
      {"cost", input.cost},
      {"barcode", trimmedOrNull(input.barcode)},
      {"part_type", trimmedOrNull(input.partType)},
      {"sourcing", sourcing},
      {"notes", nullWhenBlank(input.notes)},
      {"file_path", nullWhenBlank(input.filePath)},
      {"website_url", normalizeUrl(input.websiteUrl)},
      {"status", status},
  };
  // An input without a price leaves the stored one; without a manufacturer, the stored one.
  if (input.price) mirrored.emplace_back("price", *input.price);
  // A manufacturer that is given but blank clears the stored one, unlike one that is missing.
  if (input.manufacturer) mirrored.emplace_back("manufacturer", nullWhenBlank(input.manufacturer));
  // Without replacePhoto the stored image is left alone. With it, but with neither bytes nor an
  // address, the image is cleared. A failed upload throws here, before the row has been changed on
  // either side.
  if (input.replacePhoto) {
    std::optional<std::string> imageUrl = nullWhenBlank(input.imageUrl);
    if (input.photoBytes && !input.photoBytes->empty()) {
      const std::string org = currentOrganizationId();
      if (org.empty() || !AuthService::instance().currentUser())
        throw std::runtime_error("Sign in to store the part's photo.");
      imageUrl = co_await uploadPartPhoto(*input.photoBytes,
                                          input.photoFileName.value_or("photo.jpg"), org, partId);
    }
    mirrored.emplace_back("image_url", imageUrl);
  }

  auto& local = SQLiteManager::instance();
  co_await local.initialize();
  auto db = SQLiteManager::database();
  // A copy, because the two columns added next are for the device: its time is in milliseconds and
  // synced has no place in the push.
  sqlite::ColumnValues localValues = mirrored;
  localValues.emplace_back("updated_at", nowMillis());
  // Marked unsynced before the push is tried, so an edit whose push fails stays marked.
  localValues.emplace_back("synced", 0);
  // A part read from the backend alone has no row here to keep the edit for the push.
  const bool keptHere =
      co_await db->update("local_parts", localValues, "part_id = ?", {partId}) > 0;

  if (!AuthService::instance().currentUser()) {
    if (!keptHere) throw std::runtime_error("Sign in to save this part.");
    TableChanges::raise("parts");
    co_return;
  }
  try {
    base::Json values = base::Json::object();
    // Carries each value's type over to JSON, so numbers are not sent as text. Null is tested
    // first, and what is neither text nor integer is read as a real number.
    for (const auto& [column, value] : mirrored) {
      if (value.isNull())
        values[column] = nullptr;
      else if (value.isText())
        values[column] = value.asText();
      else if (value.isInteger())
        values[column] = value.asInteger();
      else
        values[column] = value.asReal();
    }
    // Derived from status, so the backend's two columns agree. The device's row gets the status
    // alone.
    values["is_active"] = status != "inactive";
    values["updated_at"] = utcText(nowMillis());
    auto query = SupaLoom::client()->from("parts");
    query.update(values).eq("part_id", partId);
    // Keeps the edit within the current organization, as keys built from the time alone could
    // coincide between organizations.
    if (const std::string org = currentOrganizationId(); !org.empty())
      query.eq("organization_id", org);
    co_await query.execute();
    // Records exactly the values that were pushed, without the time and the synced mark, for
    // settling the device's row against them.
    const Snapshot sent(mirrored.begin(), mirrored.end());
    co_await SyncShadow::settlePush(*db, localPartsMirror(), partId, sent, "part_id = ?", {partId});
  } catch (const std::exception& e) {
    base::debugConsole(std::string("PartCatalogService.updatePart supabase: ") + e.what());
    // With a row on the device the edit is kept there, still unsynced, and the call succeeds.
    // Without one this was its only destination, so the caller has to hear of the failure.
    if (!keptHere) throw;
  }
  TableChanges::raise("parts");
}

// The two ids address different copies: id picks the backend's row and partId the device's.
// Without a partId the device is left as it is.
base::Future<void> PartCatalogService::setPartActive(bool active, std::optional<std::string> partId,
                                                     std::int64_t id) {
  const std::string status = active ? "active" : "inactive";
  const std::int64_t now = nowMillis();
  auto query = SupaLoom::client()->from("parts");
  query.update({{"is_active", active}, {"status", status}, {"updated_at", utcText(now)}})
      .eq("id", id);
  // A refusal throws here, before the device is touched, so the device does not show a change that
  // the backend turned down. A later failure on the device is just logged.
  co_await query.execute();
  if (partId && !partId->empty()) {
    try {
      auto& local = SQLiteManager::instance();
      co_await local.initialize();
      // The device keeps its times as epoch milliseconds.
      co_await SQLiteManager::database()->update(
          "local_parts", {{"status", status}, {"updated_at", now}}, "part_id = ?", {*partId});
    } catch (const std::exception& e) {
      base::debugConsole(std::string("PartCatalogService.setPartActive sqlite: ") + e.what());
    }
  }
  TableChanges::raise("parts");
}

base::Future<std::vector<PartsRow>> PartCatalogService::listParts(bool includeInactive) {
  // A catalog can outgrow the server's row cap, so it is read in pages; the id keeps the pages
  // apart where part numbers repeat or are missing.
  auto query = SupaLoom::client()->from("parts");
  query.select("*");
  // A member of several organizations would otherwise be offered the other ones' parts.
  if (const auto& context = AuthService::instance().organizationContext())
    query.eq("organization_id", context->organizationId);
  query.order("part_number", /*ascending=*/true).order("id", /*ascending=*/true);
  // Both filters and the two-column order must be set before this, since they apply to the pages
  // it fetches.
  const base::Json data = co_await query.listAll();
  std::vector<PartsRow> rows;
  rows.reserve(data.size());
  for (const auto& row : data) rows.emplace_back(row);
  // Filtered after loading, so that rows with a missing flag or status follow the same rule as
  // isListedActive() elsewhere.
  if (!includeInactive) std::erase_if(rows, [](const PartsRow& r) { return !isListedActive(r); });
  co_return rows;
}

}  // namespace app

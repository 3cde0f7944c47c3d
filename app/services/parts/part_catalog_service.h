// The one place where catalog parts are created, edited, retired and brought back, and where the
// catalog is listed for pickers. A part lives in the backend table `parts` and in the local table
// `local_parts`, under one key "PN-" + epoch milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/parts/part_duplicate_service.h"
#include "base/future.h"

namespace app {

struct PartCatalogInput {
  std::optional<std::string> partNumber;
  std::optional<std::string> mfgPartNumber;
  std::optional<std::string> userDescription;
  std::optional<std::string> description;
  std::optional<std::string> barcode;
  std::optional<std::string> websiteUrl;
  std::optional<std::string> partType;
  // The manufacturer is stored and names the part; the brand names it only when the manufacturer
  // is blank, and is not stored.
  std::optional<std::string> brand;
  std::optional<std::string> manufacturer;
  double quantity = 0;
  std::optional<std::string> unit;
  std::optional<double> cost;
  std::optional<double> price;
  std::optional<std::string> notes;
  std::optional<std::string> filePath;
  std::optional<std::string> imageUrl;
  std::optional<std::string> photoBytes;
  std::optional<std::string> photoFileName;
  std::optional<std::string> status;    // null: "active"
  std::optional<std::string> sourcing;  // "make", else "buy"
  bool forceDespiteDuplicates = false;
  // An edit stores the photo only when asked: the picked bytes (uploaded first), else imageUrl,
  // none when blank. Otherwise the stored photo stays.
  bool replacePhoto = false;
};

struct PartCatalogResult {
  std::string partId;  // empty when the part was not created
  std::vector<PartDuplicateMatch> duplicates;
};

// Where a photo goes in the bucket and how it is served.
struct PartPhotoTarget {
  std::string extension;
  std::string contentType;
};

class PartCatalogService {
 public:
  static constexpr const char* kNoCreateRight =
      "Your group does not have permission to create parts.";
  static constexpr const char* kNoEditRight = "Your group does not have permission to edit parts.";
  static constexpr const char* kSignInFirst = "Sign in to create parts.";
  static constexpr const char* kNoOrganization =
      "Your account is not linked to an organization yet. Sign out and back in on a network, then "
      "try again.";

  static PartCatalogService& instance();

  // Fails with one of the messages above, a naming preferences read failure or a backend insert
  // failure. Possible duplicates stop the creation unless the input insists.
  base::Future<PartCatalogResult> createPart(PartCatalogInput input);
  // Local row first (left unsynced for the background push when the backend write fails). A photo
  // to store is uploaded before anything is written, so a failed upload fails the edit.
  base::Future<void> updatePart(PartCatalogInput input, std::string partId);
  // By backend id; the local row too when its key is known.
  base::Future<void> setPartActive(bool active, std::optional<std::string> partId, std::int64_t id);

  // The parts the backend lets the user see, by part number ascending. Unless inactive ones are
  // asked for, a part is left out when its is_active is false or its status is "inactive" (a
  // missing flag counts as active, a missing status as "active"). A failed read fails the call.
  base::Future<std::vector<PartsRow>> listParts(bool includeInactive = false);

  // Whether a part belongs in the list of active parts.
  static bool isListedActive(const PartsRow& part);

  // A file name from outside picks one of the image types we serve; anything else is stored as
  // jpg, so the name cannot reach the storage path.
  static PartPhotoTarget photoTargetFor(const std::string& fileName);
  static std::optional<std::string> normalizeUrl(const std::optional<std::string>& url);

 private:
  base::Future<std::string> uploadPartPhoto(std::string bytes, std::string fileName,
                                            std::string organizationId, std::string partId);
};

}  // namespace app

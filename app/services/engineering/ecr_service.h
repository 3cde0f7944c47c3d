// Engineering change requests raised from the floor, with their photos, and engineering's
// decisions on them: closed, rejected, or promoted to a change order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

enum class EcrReason {
  doesNotFit,
  wrongPart,
  printError,
  quality,
  safety,
  obsolete,
  costSaving,
  improvement,
  other
};
enum class EcrSeverity { low, normal, high, safety };

struct EcrReasons {
  static const std::vector<EcrReason>& all();
  static std::string_view id(EcrReason reason);
  static std::string_view label(EcrReason reason);
  // `other` for any text that is no id, and for none.
  static EcrReason fromId(std::optional<std::string_view> id);
};

struct EcrSeverities {
  static const std::vector<EcrSeverity>& all();
  static std::string_view id(EcrSeverity severity);
  static std::string_view label(EcrSeverity severity);
  // `normal` for any text that is no id, and for none.
  static EcrSeverity fromId(std::optional<std::string_view> id);
};

struct EcrPhoto {
  std::string url;
  static EcrPhoto fromMap(const base::Json& row);
};

struct EngineeringChangeRequest {
  std::int64_t id = 0;
  std::string ecrNumber;
  std::string title;
  std::string status = "open";
  EcrReason reason = EcrReason::other;
  EcrSeverity severity = EcrSeverity::normal;
  std::optional<std::string> description;
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::int64_t> bomId;
  std::optional<std::string> machineSerial;
  std::optional<std::string> resolution;
  base::DateTime createdAt = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::vector<EcrPhoto> photos;
  std::optional<std::string> bomName;
  std::optional<std::string> ecoNumber;

  // Throws base::JsonTypeError without an integral "id". A missing or unreadable time is now.
  static EngineeringChangeRequest fromMap(const base::Json& row);

  bool isOpen() const { return status == "open" || status == "under_review"; }
  std::string statusLabel() const;
};

struct NewEcr {
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> partNumber;
  std::optional<std::string> machineSerial;
  EcrReason reason = EcrReason::other;
  EcrSeverity severity = EcrSeverity::normal;
};

// A picked photo held until the request is submitted.
struct PendingEcrPhoto {
  std::string bytes;
  std::string name;
};

// Where a submission got to, kept by the sheet between attempts so that submitting again after a
// failed upload finishes the same request instead of raising a second one.
struct EcrSubmission {
  std::optional<EngineeringChangeRequest> created;
  std::size_t photosDone = 0;
  // The address of the next photo when it was uploaded but its row not yet written.
  std::optional<std::string> uploadedUrl;
};

struct EcrPhotoObject {
  std::string path;
  std::string contentType;
};

class EcrService {
 public:
  static EcrService& instance();

  static constexpr const char* kColumns =
      "*, assembly_boms(name), engineering_change_orders(eco_number), "
      "engineering_change_request_photos(id, url, caption)";
  static constexpr const char* kBucket = "job-attachments";

  // Newest first; empty without an organization.
  base::Future<std::vector<EngineeringChangeRequest>> list();
  base::Future<std::optional<EngineeringChangeRequest>> getById(std::int64_t id);
  // State error "Organization required" without an organization.
  base::Future<EngineeringChangeRequest> create(NewEcr request);
  // Nothing without an organization.
  base::Future<void> addPhoto(std::int64_t ecrId, std::string url);
  // Owners and admins; the backend refuses others.
  base::Future<void> setStatus(std::int64_t ecrId, std::string status,
                               std::optional<std::string> resolution);
  // Creates the change order and links the request in one backend transaction; answers the new
  // order's id. Without a BOM the order targets the request's part.
  base::Future<std::int64_t> promote(std::int64_t ecrId, std::optional<std::int64_t> bomId);

  // Creates the request unless the submission already did, then uploads the photos not yet done,
  // in order, each followed by its photo row. A failure leaves the submission where it stopped.
  base::Future<EngineeringChangeRequest> submit(EcrSubmission& submission, NewEcr request,
                                                std::vector<PendingEcrPhoto> photos);
  // Uploads one photo under the organization's folder; answers its public address, or none
  // without an organization.
  base::Future<std::optional<std::string>> uploadPhoto(const PendingEcrPhoto& photo);

  // "ecr/<org>/<32 random hex digits>.<ext>" and the declared type: the extension is the lower-case
  // text after the last "." of the name, "jpg" without one.
  static EcrPhotoObject photoObject(std::string_view organizationId, std::string_view fileName);
};

}  // namespace app

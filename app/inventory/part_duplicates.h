// The part form's duplicate warnings: the running search for catalog parts that may be the part
// in the form, the "Possible duplicates" and "Alternates" cards under the form, the warning of a
// save stopped by duplicates, and the compare that copies values into the form and links or
// retires the other parts.
//
// The form owns one PartDuplicates and tells it when to check; it reads and writes the form only
// through the host below. Links are made as soon as the user applies a compare; retirements wait
// for the form's save, so that a form left unsaved never leaves the other parts retired with
// their stock copied nowhere.
//
//   duplicates_ = PartDuplicates::create({.fields = {...controllers...},
//                                         .backendId = [this] { return backendId_; },
//                                         .partId = widget().partId, ...});
//   ... PartDuplicateCards(duplicates_) near the end of the form ...
//   co_await duplicates_->check();                 // on every preview, description change, load
//   co_await duplicates_->retireAfter(PartCatalogService::instance().updatePart(input, key));
//   dispose(): duplicates_->detach();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/inventory/part_compare_fields.h"
#include "app/services/parts/part_duplicate_service.h"
#include "base/future.h"
#include "engine/core/notifier.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

// The form's fields that the search reads and the compare reads and fills.
struct PartFormFields {
  std::shared_ptr<ui::TextEditingController> barcode, partNumber, mfgPartNumber, partType,
      userDescription, description, status, location, websiteUrl, filePath, quantity, unit, cost;
};

// The twelve compared fields of the form, trimmed ("notes" is the Location field).
PartCompareValues compareValuesOf(const PartFormFields& fields);
// Sets the field of every key present; a description fills both Description and Your
// description.
void applyCompareValues(const PartCompareValues& values, const PartFormFields& fields);

struct PartDuplicatesHost {
  PartFormFields fields;
  // The part's backend id, once the form has found it.
  std::function<std::optional<std::int64_t>()> backendId;
  // The local key of the part being edited (the form's partId argument), if any.
  std::optional<std::string> partId;
  std::function<bool()> readOnly;
  // A snack bar on the form.
  std::function<void(const std::string&)> showMessage;
};

// Where the search goes; tests put a slow one in.
struct PartDuplicatesActions {
  std::function<base::Future<std::vector<PartDuplicateMatch>>(PartDuplicateQuery)> find;
  std::function<base::Future<std::set<std::int64_t>>(std::int64_t)> alternateIds;
};

class PartDuplicates : public ui::ChangeNotifier,
                       public std::enable_shared_from_this<PartDuplicates> {
 public:
  static constexpr const char* kUpdateFailed = "Could not update the other parts: ";
  static constexpr const char* kRetired = "Copied the fields and retired the other parts.";
  static constexpr const char* kMarkedAlternates =
      "Copied the fields and marked the others as alternates.";
  static constexpr const char* kRetireOnSave =
      "Copied the fields. The other parts are retired when this part is saved.";

  static std::shared_ptr<PartDuplicates> create(PartDuplicatesHost host,
                                                PartDuplicatesActions actions = {});

  // The form has closed: nothing more reaches it, and retirements still waiting are dropped,
  // unless a save passed to retireAfter is on its way.
  void detach();

  // Searches with the form as it is when the search starts. One search runs at a time; asking
  // while one runs queues one more with the newest form, and asks between are merged into it.
  // Completes once the lists show a search started after this call.
  base::Future<void> check();

  const std::vector<PartDuplicateMatch>& possibleDuplicates() const { return possible_; }
  const std::vector<PartDuplicateMatch>& alternates() const { return alternates_; }
  bool readOnly() const { return host_ && host_->readOnly && host_->readOnly(); }

  // A save stopped by duplicates: sets the possible duplicates to the service's matches and asks
  // "Possible duplicates" (at most five listed). "Create anyway" runs createAnyway (the form's
  // save with duplicates allowed), "Compare" opens the compare; "Edit" or dismissing keep the
  // form with the card showing. Pass the form's own state: once it has gone, nothing is done
  // after the question. Keys: "part-duplicates-warning",
  // lines "part-duplicates-warning-line", buttons "part-duplicates-edit",
  // "part-duplicates-warning-compare", "part-duplicates-create".
  base::Future<void> warnOnSave(ui::StateBase& form, std::vector<PartDuplicateMatch> matches,
                                std::function<base::Future<void>()> createAnyway);

  // Compares the part with matches (nothing for none or a read-only form); an applied decision
  // copies its values into the form, links alternates at once, queues retirements for the save
  // and checks again. A failure shows "Could not update the other parts: " + error.
  base::Future<void> openCompare(ui::BuildContext& context,
                                 std::vector<PartDuplicateMatch> matches);

  // The parts a compare asked to retire, by backend id, waiting for the form's save.
  struct Retirement {
    std::int64_t id;
    std::optional<std::string> partId;  // the local key, when the match had one
  };
  const std::vector<Retirement>& pendingRetirements() const { return pending_; }

  // Call once the form's save has succeeded: retires the waiting parts on the backend (and their
  // local rows) one by one, then says so. A failure stops there, keeps the rest waiting and is
  // shown as "Could not update the other parts: " + error; it never fails the save.
  base::Future<void> retirePending();
  // The form's save, then retirePending once it has succeeded, also when the form is left while
  // the save is on its way: that save stores the values copied from the parts to retire.
  base::Future<void> retireAfter(base::Future<void> save);

  explicit PartDuplicates(PartDuplicatesHost host, PartDuplicatesActions actions);

 private:
  base::Future<void> runChecks();
  base::Future<void> commitLinks(PartCompareDecision decision);
  void message(const std::string& text);

  std::optional<PartDuplicatesHost> host_;
  PartDuplicatesActions actions_;
  std::vector<PartDuplicateMatch> possible_, alternates_;
  std::vector<Retirement> pending_;
  bool checking_ = false;
  int savesOnTheirWay_ = 0;
  std::shared_ptr<base::Completer<void>> nextCheck_;  // the callers waiting for the queued search
};

// The "Possible duplicates" card (warning tint) and the "Alternates" card, each only when it has
// matches; each lists three matches, then "And N more", and a "Compare" button unless the form is
// read-only. Keys: "part-duplicates-card", "part-alternates-card", "part-duplicates-compare",
// "part-alternates-compare".
ui::Widget PartDuplicateCards(std::shared_ptr<PartDuplicates> duplicates, ui::Key key = {});

}  // namespace app

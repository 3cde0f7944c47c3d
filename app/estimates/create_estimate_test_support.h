// The estimate editor's test fixture: the app's router in a headless window, with every load and
// save of the editor answered by the test.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/estimates/create_estimate_services.h"
#include "app/wexloom/nav/router_test_support.h"

namespace app {

using namespace ui;
using namespace ui::find;

// The columns in extra are merged last and win over the defaults: {"status", "sent"} replaces
// "draft", and a new key is added. The number uses the id without padding, so id 9 gives
// EST-2026-9.
inline EstimatesRow storedEstimate(std::int64_t id, base::Json extra = base::Json::object()) {
  base::Json row = {{"id", id},
                    {"client_id", 3},
                    {"estimate_number", "EST-2026-" + std::to_string(id)},
                    {"status", "draft"},
                    {"amount", 0}};
  row.update(extra);
  return EstimatesRow(row);
}

// What the editor reads and writes, answered by the test.
struct Fakes {
  // A test sets a completer here to hold the load open, looks at the waiting editor, then
  // completes it.
  std::shared_ptr<base::Completer<Money>> rate;  // none: 85 at once
  std::exception_ptr pricebookFailure;
  // Ids are noted in the order of the calls, so a test can check both which rows were read and how
  // often.
  std::vector<std::int64_t> estimatesRead;
  std::vector<std::int64_t> clientsNamed;
  int pickerOpened = 0;
  std::optional<GetClientsRow> picked;
  std::vector<EstimateSaveRequest> saves;
  std::shared_ptr<base::Completer<EstimatesRow>> pendingSave;  // none: answers at once
  std::exception_ptr saveFailure;
  std::exception_ptr linkedJobFailure;
  base::Json stored = base::Json::object();  // columns of the estimate that is read
  // One labour line, 2 x 95 = 190. It is returned for whatever estimate id is asked for, so the
  // estimate_id of 9 plays no part in the lookup.
  std::vector<EstimateItemsRow> items = {
      EstimateItemsRow(base::Json{{"id", 1},
                                  {"estimate_id", 9},
                                  {"description", "Labor - Diagnostics"},
                                  {"quantity", 2},
                                  {"unit_price", 95},
                                  {"sort_order", 0}})};
  std::vector<std::string> picks;
  std::map<std::string, std::vector<std::string>> steps;
  int tradeScreensOpened = 0;
  // Becomes picks when the trade settings are opened, which stands for the user editing them
  // there.
  std::vector<std::string> picksAfterEdit;
  HostVehiclePolicy policy{.disclaimer = "Chassis by the customer"};
  std::vector<AssemblyBom> boms;
  std::map<std::int64_t, AssemblyBom> otherBoms;  // read one by one
  std::optional<EstimateJobConversion> job;
  // A queue, one entry for each time the picker is opened. An empty entry stands for a cancelled
  // pick, and so does a queue that has run out.
  std::vector<std::optional<images::EncodedImage>> photosToPick;
  std::vector<JobPhotoUploadRequest> uploads;
  std::vector<std::string> takeoffTexts;
  std::vector<TakeoffImportLine> takeoff;
  std::exception_ptr takeoffFailure;

  // The lambdas hold a pointer to this object and read its fields when called. A test can
  // therefore change a field after the services are installed and the next call sees it, but the
  // object must stay where it is and outlive the calls. A member added to CreateEstimateServices
  // stays the app's own until it is answered here as well.
  CreateEstimateServices services() {
    CreateEstimateServices s = CreateEstimateServices::app();
    s.defaultHourlyRate = [this] {
      return rate ? rate->future() : base::Future<Money>::ready(Money::fromInt(85));
    };
    s.defaultMarkupPercent = [] { return base::Future<Money>::ready(Money()); };
    s.pricebookItems = [this] {
      if (pricebookFailure) return base::Future<std::vector<ServiceItem>>::failed(pricebookFailure);
      return base::Future<std::vector<ServiceItem>>::ready({});
    };
    s.quickPicks = [this] { return base::Future<std::vector<std::string>>::ready(picks); };
    // The trade is ignored. A pick without an entry in steps gives an empty list, because
    // operator[] adds one.
    s.stepsForPick = [this](std::string pick, std::string) {
      return base::Future<std::vector<std::string>>::ready(steps[pick]);
    };
    s.openTradeSettings = [this](BuildContext&) {
      ++tradeScreensOpened;
      picks = picksAfterEdit;
      return base::readyFuture();
    };
    s.primaryTrade = [] { return base::Future<std::string>::ready("general"); };
    s.catalogParts = [] { return base::Future<std::vector<PartsRow>>::ready({}); };
    s.clientLabel = [this](std::int64_t id) {
      clientsNamed.push_back(id);
      return base::Future<std::optional<std::string>>::ready("Acme Heating");
    };
    s.pickClient = [this](BuildContext&) {
      ++pickerOpened;
      return base::Future<std::optional<GetClientsRow>>::ready(picked);
    };
    s.getEstimate = [this](std::int64_t id) {
      estimatesRead.push_back(id);
      return base::Future<std::optional<EstimatesRow>>::ready(storedEstimate(id, stored));
    };
    s.getItems = [this](std::int64_t) {
      return base::Future<std::vector<EstimateItemsRow>>::ready(items);
    };
    // A set failure wins over job; with neither set the answer is no linked job.
    s.linkedJob = [this](std::int64_t) {
      if (linkedJobFailure)
        return base::Future<std::optional<EstimateJobConversion>>::failed(linkedJobFailure);
      return base::Future<std::optional<EstimateJobConversion>>::ready(job);
    };
    // The request is recorded first, so a refused or waiting save still counts in saves. A failure
    // wins over pendingSave. Otherwise the answer is a plain stored row with the id of the update,
    // or 43 for a create; the columns in stored are not part of it.
    s.save = [this](EstimateSaveRequest r) {
      saves.push_back(r);
      if (saveFailure) return base::Future<EstimatesRow>::failed(saveFailure);
      if (pendingSave) return pendingSave->future();
      return base::Future<EstimatesRow>::ready(storedEstimate(r.estimateId.value_or(43)));
    };
    s.hostVehiclePolicy = [this] { return base::Future<HostVehiclePolicy>::ready(policy); };
    s.hostVehicleBoms = [this] { return base::Future<std::vector<AssemblyBom>>::ready(boms); };
    // Looks in otherBoms and not in boms, so an assembly that is merely listed gives none when
    // read by id.
    s.getBom = [this](std::int64_t id) {
      auto found = otherBoms.find(id);
      return base::Future<std::optional<AssemblyBom>>::ready(
          found == otherBoms.end() ? std::nullopt : std::optional(found->second));
    };
    s.pickPhoto = [this] {
      std::optional<images::EncodedImage> next;
      if (!photosToPick.empty()) {
        next = photosToPick.front();
        photosToPick.erase(photosToPick.begin());
      }
      return base::Future<std::optional<images::EncodedImage>>::ready(next);
    };
    s.loadPhotoStore = [] { return base::readyFuture(); };
    // The nullopt answer carries nothing to check; tests look at the recorded request in uploads.
    s.uploadPhoto = [this](JobPhotoUploadRequest r) {
      uploads.push_back(std::move(r));
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
    // The text is noted before the failure is returned, so a failed import can still be checked
    // for what it was given.
    s.resolveTakeoff = [this](std::string text) {
      takeoffTexts.push_back(text);
      if (takeoffFailure)
        return base::Future<std::vector<TakeoffImportLine>>::failed(takeoffFailure);
      return base::Future<std::vector<TakeoffImportLine>>::ready(takeoff);
    };
    s.canEditMarkup = [] { return true; };
    return s;
  }
};

// The base is built before fakes, so the router exists before the editor's services are replaced.
// Fields of fakes can be set at any time before the call that reads them.
struct EditorHarness : testing::RouterHarness {
  Fakes fakes;
  // The start page settles first and the fakes go in afterwards, so a test has to open the editor
  // after construction for it to get them.
  EditorHarness() : RouterHarness("/estimates") {
    settle();
    CreateEstimateServices::setForTesting(fakes.services());
  }
  // This body runs before fakes is destroyed, so the shared set no longer holds lambdas that point
  // into it, and the next test starts from the app's own services.
  ~EditorHarness() { CreateEstimateServices::setForTesting(std::nullopt); }

  // Limits the search to one line's subtree, so the same field key can be used in several lines.
  // lineField(0, key) looks below "estimate-line-0".
  static Finder lineField(int line, const char* key) {
    return descendant(byKey(ValueKey("estimate-line-" + std::to_string(line))),
                      byKey(ValueKey(key)));
  }
  void save() { tapKey("estimate-save"); }
  bool saveEnabled() { return enabled("estimate-save"); }
};

}  // namespace app

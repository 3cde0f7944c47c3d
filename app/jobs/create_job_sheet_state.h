// The state of the create/edit job sheet, shared by the files of its parts: the frame, fields,
// loads and save (create_job_sheet.cc), the client, place and vehicle choice
// (job_sheet_places.cc) and the work plan (job_sheet_work_plan.cc).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/client_locations.h"
#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "app/jobs/create_job_sheet.h"
#include "app/jobs/job_sheet_save.h"
#include "app/jobs/job_sheet_services.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/resources/assigned_resource.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/resources/special_tool_needs.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/settings/trade_config.h"
#include "app/services/tasks/job_task_service.h"
#include "app/utils/text_format.h"
#include "app/widgets/job_planned_materials_section.h"
#include "app/widgets/next_opening_button.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/form.h"
#include "engine/widgets/input_decoration.h"

namespace app::job_sheet_detail {

// Only the sheet's own files include this header.
using namespace ui;

inline constexpr const char* kTag = "CreateJobSheet";
// These constants are inline so that the source files including this header share one object for
// each, where a plain const would give every file its own copy.
inline const Color kBrandGreen{0xff4b986c};
inline const Color kBannerBackground{0xfffee2e2};
inline const Color kBannerBorder{0xfffecaca};
inline const Color kBannerText{0xff991b1b};
inline const Color kAmber{0xffd97706};
inline const Color kDarkAmber{0xff92400e};
inline const Color kBlue{0xff2563eb};
inline const IconData kLockIcon{0xe897};
inline const IconData kHeadsetIcon{0xe311};
inline const IconData kVerifiedUserIcon{0xe8e8};
inline const IconData kArrowDropDown{0xe5c5};
inline const IconData kAddLocationIcon{0xe567};
inline const IconData kPlaceIcon{0xe55f};

// The sheet's working values live in these fields, and the method bodies are spread over several
// source files, so changing what a field means has to be checked in each of them. The Task<>
// methods are coroutines: other methods may run while one is suspended, so a field read before a
// co_await can hold something else after it.
class CreateJobSheetState : public State<CreateJobSheet> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

 private:
  // Edit mode is worked out from the widget on each call and isn't stored, so there is no flag to
  // keep in step. A missing or blank existingJobId gives an empty string here and means a new job.
  bool _isEditing() const { return !editedJobId().empty(); }
  std::string editedJobId() const { return trimmedText(widget().existingJobId); }

  // The form and its fields.
  InputDecoration decoration(BuildContext& context, std::string hint) const;
  Widget label(BuildContext& context, const std::string& text) const;
  Widget _sectionHeader(BuildContext& context, Color colour, IconData icon,
                        const std::string& subtitle, const std::string& title) const;
  Widget form(BuildContext& context);
  Widget clientField(BuildContext& context);
  Widget jobIdField(BuildContext& context);
  Widget jobTypeField(BuildContext& context);
  Widget statusField(BuildContext& context);
  Widget shopLocationField(BuildContext& context);

  // Quick picks, checklist, crew and materials (job_sheet_work_plan.cc).
  Widget quickPickStrip(BuildContext& context);
  Widget workPlan(BuildContext&);
  Task<> _applyQuickPick(std::string name);
  Task<> _openEditPicks();
  void useOpening(NextOpening opening);
  Task<> _loadResourceCatalog();

  // Client, service place and vehicle (job_sheet_places.cc).
  static std::string _clientDisplayName(const GetClientsRow& row);
  bool _clientHasAddress() const;
  // The answer follows trade_, so it can change during the sheet's life when another trade is set.
  bool _showVehicles() const { return TradeConfig::usesCustomerVehicles(trade_); }
  std::string chosenClientId() const;
  Task<std::optional<std::int64_t>> _resolveSelectedClientPk();
  void forgetClientPlaces();
  Task<> _openClientPicker();
  void clearClient();
  std::optional<std::string> _defaultServiceLocationKey() const;
  Task<> _loadLocationsForSelectedClient(bool applyDefault);
  Task<> _addServicePlace(bool jobOnly);
  void _applyStoredServicePlace(const sqlite::Row& row);
  std::optional<ServicePlace> _selectedServicePlace() const;
  Task<> _loadVehiclesForSelectedClient(std::optional<std::int64_t> preferVehicleId);
  Task<> _manageVehicles();
  Widget serviceLocationSection(BuildContext& context);
  Widget vehicleSection(BuildContext& context);
  void showHint(const std::string& message);

  // Loads.
  Task<> _loadClients();
  Task<> _loadExistingJob();
  static std::string numberText(const sqlite::Value& v);
  Task<> _suggestJobId();
  Task<> _pickDateTime();

  // Save.
  void showError(const std::string& message);
  JobSheetRecord record() const;
  Task<> _save();
  Task<> saveSteps();

  // Closes this sheet only, also when another route was pushed above it meanwhile.
  void closeWith(bool result);

  JobSheetServices services_;
  GlobalKey<FormState> formKey_;
  // Shared pointers start out null, so each controller has to be created before a field or a save
  // step dereferences it.
  std::shared_ptr<TextEditingController> titleController_, descriptionController_,
      accessNotesController_, dispatcherNotesController_, estimatedHoursController_,
      jobIdController_;
  std::vector<GetClientsRow> clients_;
  // Holds its own copy of the row, not an index into clients_, so replacing the list neither
  // clears nor updates the choice.
  std::optional<GetClientsRow> selectedClient_;
  // Worked out when the state object is created, not on each build: a sheet created at 15:40
  // proposes 15:40 on the next day, not the start of that day.
  base::DateTime scheduledDate_ = base::DateTime::now().add(std::chrono::hours(24));
  std::string status_ = "pending";
  std::string jobType_ = "General";
  // Starts true so that a build before the first load has finished already sees the loading state
  // and not an empty form.
  bool loading_ = true;
  bool saving_ = false;
  bool suggestingId_ = false;
  // No value means no error; an empty string would still count as one when tested with
  // has_value().
  std::optional<std::string> error_;
  bool homeownerVerification_ = false;
  std::vector<OrganizationLocationsRow> shopLocations_;
  std::optional<OrganizationLocationsRow> selectedShopLocation_;
  // Edit mode: what was loaded and is written back as it was.
  bool loadFailed_ = false;
  std::optional<sqlite::Row> storedRow_;
  std::optional<std::string> notes_;
  // Kept apart from selectedVehicle_, so the id can be held even when no matching row is in
  // vehicles_.
  std::optional<std::int64_t> storedVehicleId_;
  std::vector<JobTaskDraft> storedSteps_;
  // Client, place and vehicle.
  std::vector<ClientVehiclesRow> vehicles_;
  // A copy of a row, like selectedClient_; code that reloads vehicles_ has to choose again or
  // clear this itself.
  std::optional<ClientVehiclesRow> selectedVehicle_;
  std::vector<ClientLocationsRow> clientPlaces_;
  // Names a place by key, so it stays meaningful when clientPlaces_ is reordered, but it has to be
  // looked up before use and may match nothing after the list is replaced.
  std::optional<std::string> serviceLocationKey_;
  // Held outside clientPlaces_, so a place can be used without being one of the client's listed
  // places.
  std::optional<ServicePlace> temporaryPlace_;
  // Work plan.
  std::vector<std::string> quickPicks_;
  // Stores the pick's name, not its position, so reordering quickPicks_ doesn't move the highlight
  // to another pick.
  std::optional<std::string> activeQuickPick_;
  std::string trade_ = "general";
  // Built from the literal "general", which has to match the starting value of trade_. Assigning
  // trade_ later doesn't refresh this list, so the two must be set together.
  std::vector<std::string> taskChips_ = TradeConfig::taskChipsFor("general");
  std::vector<JobTaskDraft> taskDrafts_;
  std::vector<PlannedMaterialDraft> plannedMaterials_;
  std::vector<SpecialToolNeed> specialTools_;
  std::vector<AssignedResource> assignedResources_;
  // Has the same type as assignedResources_, so the compiler won't notice if the two are swapped:
  // this one is the catalog to choose from, the other the choice made for the job.
  std::vector<AssignedResource> resourceCatalog_;
  std::optional<NextOpening> usedOpening_;
};

}  // namespace app::job_sheet_detail

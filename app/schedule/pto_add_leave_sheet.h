// The sheet where a manager adds a kind of time off, from a ready-made list or under a name of
// their own. It starts with no automatic accrual; the policy editor sets the rest.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

struct PtoLeavePreset {
  std::string key;  // its leave type
  std::string label;
  bool needsProof = false;
};

const std::vector<PtoLeavePreset>& ptoLeavePresets();
// The presets whose kind is not among the policies yet, in their order.
std::vector<PtoLeavePreset> ptoOfferedPresets(const std::vector<PtoPolicy>& existing);

// What a press would add: the trimmed name and its leave type, or the sentence refusing it.
struct PtoNewKind {
  std::string name;
  std::string leaveType;
  std::optional<std::string> refusal;
};
// `preset`: the key of the chip last tapped, when nothing was typed since.
PtoNewKind ptoNewKind(const std::string& typed, const std::optional<std::string>& preset,
                      const std::vector<PtoPolicy>& existing);
// The sentence for a refused insert: a unique-key refusal means the kind is already there.
std::string ptoAddKindFailure(const std::string& message);

struct PtoSheetHooks {
  // Where writes go; SyncContext::current() when unset.
  std::function<base::Future<SyncContext>()> context;
};

// Opens full-height; true when a kind was added, false when the sheet was dismissed.
base::Future<bool> showPtoAddLeaveSheet(ui::BuildContext& context, std::vector<PtoPolicy> existing,
                                        PtoSheetHooks hooks = {});

}  // namespace app

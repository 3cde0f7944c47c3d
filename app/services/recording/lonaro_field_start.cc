#include "app/services/recording/lonaro_field_start.h"

namespace app {

base::Future<bool> UnplannedJobLauncher::open(ui::BuildContext&) { co_return false; }
bool LonaroFieldStart::enabled() { return false; }
base::Future<void> LonaroFieldStart::startTimer(ui::BuildContext&) { co_return; }

}  // namespace app

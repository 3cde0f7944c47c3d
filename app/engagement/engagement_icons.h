// Material icons the engagement screens use that the engine's table does not name.
#pragma once

#include "engine/widgets/text.h"

namespace app::engagement_icons {

inline const ui::IconData business{0xe0af};
inline const ui::IconData doNotTouch{0xe925};  // pan_tool: the hand that stops
inline const ui::IconData accountTree{0xe97a};
inline const ui::IconData uploadFile{0xe9fc};
inline const ui::IconData linkOff{0xe16f};

}  // namespace app::engagement_icons

// Material glyphs of the settings rows that the engine's common set does not name.
#pragma once

#include "engine/widgets/text.h"

namespace app::SettingsIcons {
inline const ui::IconData palette{0xe40a}, language{0xe894}, inbox{0xe156}, business{0xe0af},
    rule{0xf1c2}, beach{0xeb3e}, car{0xe531}, assignment{0xe85d}, factCheck{0xf0c5},
    adminPanel{0xef3d}, archive{0xe149}, map{0xe55b}, drive{0xe2c7}, photoLibrary{0xe413},
    cloud{0xe2bd}, storage{0xe1db}, uploadFile{0xe9fc}, history{0xe889}, deleteSweep{0xe16c},
    lightMode{0xe518}, darkMode{0xe51c}, brightnessAuto{0xe1ab}, devices{0xe1b1},
    chassis{0xe558}, locationOn{0xe0c8};
}  // namespace app::SettingsIcons

// Screen furniture: the App root, scaffold and bars, cards and tiles, progress, tooltips, tabs,
// dialogs, sheets, menus and snack bars, with the inputs and the layout and text widgets they are
// used with. One family a header; new code may include the family header itself.
#pragma once

#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/input.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/tooltip.h"

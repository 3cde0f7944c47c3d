// Text fields, buttons and selection controls, with the layout and text widgets they are used
// with. One family a header; new code may include the family header itself.
#pragma once

#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/input_decoration.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

#include "app/widgets/job_timer_section.h"

#include "app/widgets/job_clock_edit.h"

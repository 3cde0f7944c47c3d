// The resolver moved to app/services/jobs; this path stays for code written against the old one.
#pragma once

#include "app/services/jobs/job_id_resolver.h"

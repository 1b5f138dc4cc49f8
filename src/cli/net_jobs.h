#pragma once

#include "cli/cli_jobs.h"

// "net search" and "net set": network setup by broadcast, through the controller of the
// console's broadcast dialog.
QList<CliJob> netJobs();

// Control commands that change the server's catalogs: tables added and
// dropped, backups recorded.
#ifndef QS_TOOLS_QSSIM_SIM_CATALOG_CTL_H
#define QS_TOOLS_QSSIM_SIM_CATALOG_CTL_H

#include <string>
#include <vector>

#include "tools/qssim/sim_model.h"

/* Runs `table add|drop ...` or `backup add ...` (words as received) on the
** model and rewrites the catalog databases in dir. Returns the reply ("OK
** [value]" or "ERR reason"); *memoryChanged says whether the memory must be
** laid out again (a dropped table may have been among the open partitions). */
std::string simCatalogCommand(SimModel& model, const std::string& dir, const std::vector<std::string>& words,
                              bool* memoryChanged);

#endif

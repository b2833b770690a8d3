// The backup-history refresher. Until it is built it keeps its list empty;
// the status and refresh code already calls it where it belongs. The
// database refreshers are in database_refresh.cpp, the SQL layer in qsdbtb/.
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"

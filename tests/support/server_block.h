// Freeing a server's information block as qsNewServer made it, for tests
// and benchmarks that run the monitoring interface in their own process:
// the shared-memory attachment, the SQL hosts table, the parsed
// configuration and the SNMP table go with the block, and its slot in
// serverTable is cleared. Lists of the server's own (databases, backups)
// are the caller's to free first; currentSib is the caller's to clear.
#ifndef QS_TESTS_SUPPORT_SERVER_BLOCK_H
#define QS_TESTS_SUPPORT_SERVER_BLOCK_H

#include <stdlib.h>

#include "qssnmpapi/monitor.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

// Frees the block of server `number`; nothing when it has none.
inline void qsFreeServerBlock(int number) {
  SIB* sib = serverTable[number];
  if (sib == nullptr) return;
  qsShmDetach(number);
  qsFreeSqlHostTable(number);
  free(sib->configParams);
  delete[] sib->snmpTable;
  delete sib;
  serverTable[number] = nullptr;
}

// Frees every server's block and clears currentSib.
inline void qsFreeServerBlocks() {
  for (int i = 0; i < QS_MAX_SERVERS; i++) qsFreeServerBlock(i);
  currentSib = nullptr;
}

#endif

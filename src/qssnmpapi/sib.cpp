// Storage of the server information blocks and the static description of
// the 22 served table types.
#include "qssnmpapi/sib.h"

extern "C" {

// Static storage starts zeroed, so a slot not yet assigned reads as null, which qsGetSib passes on
// as "no such server".
SIB* serverTable[QS_MAX_SERVERS];
SIB* currentSib = nullptr;

const char productVersionText[] = "VELTRANO-Qestra Version 7.23.T    ";

// Rows are found by position, so their order must follow the QS_TT_ numbers: type 6 gives
// rdbmsSrvParamTable, 6 columns, period 84.
const QsTableTypeInfo qsTableTypes[QS_TT_COUNT] = {
    {"qsUnknown", 0, -1},
    {"applTable", 15, 1},
    {"rdbmsDbTable", 5, 24},
    {"rdbmsDbInfoTable", 7, 24},
    {"rdbmsSrvTable", 5, 0},
    {"rdbmsSrvInfoTable", 15, 0},
    {"rdbmsSrvParamTable", 6, 84},
    {"rdbmsSrvLimitedResourceTable", 8, 0},
    {"rdbmsRelTable", 4, 6},
    {"qsServerTable", 34, 0},
    {"qsDatabaseTable", 7, 24},
    {"qsTableTable", 19, 24},
    {"qsActiveTableTable", 13, 24},
    {"qsFragmentTable", 13, 24},
    {"qsDbspaceTable", 14, 0},
    {"qsChunkTable", 17, 0},
    {"qsLogicalLogTable", 10, 0},
    {"qsPhysicalLogTable", 8, 0},
    {"qsSessionTable", 32, 0},
    {"qsLockTable", 10, 0},
    {"qsBarTable", 8, 36},
    {"qsSqlHostTable", 6, 84},
    {"qsSnmpTable", 13, 0},
};

const char* qsTableTypeName(int tableType) {
  // A region of 0, as qsRetryRegion gets when none is active, also ends here, so its trace still
  // has a name to print.
  if (tableType < QS_TT_FIRST || tableType > QS_TT_LAST) return qsTableTypes[0].name;
  return qsTableTypes[tableType].name;
}

SIB* qsGetSib(int serverNumber) {
  // Server number 0 is valid and goes on to the slot lookup.
  if (serverNumber < 0 || serverNumber >= QS_MAX_SERVERS) return nullptr;
  return serverTable[serverNumber];
}

}  // extern "C"

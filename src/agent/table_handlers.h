/*
** The table handlers: one per served table, named after the table's entry.
** All 25 are thin entries into one generic handler driven by a descriptor
** per table (index shape, start values, clamps, row getter, column values,
** log texts); see table_handlers.cpp. Each has the MibTableHandler contract
** of mib_table.h and runs only under the request mutexes, because every
** table keeps one static row record and one static column record.
*/
#ifndef QS_AGENT_TABLE_HANDLERS_H
#define QS_AGENT_TABLE_HANDLERS_H

#include "agent/mib_table.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An instance never holds more sub-identifiers than this. */
#define QS_MAX_INSTANCE_LENGTH 256

/* A string index becomes text of at most this many characters. */
#define QS_MAX_INDEX_TEXT 255

#define QS_DECLARE_TABLE_HANDLER(entry) \
  RFC1157VarBind* entry##_read_func(const AsnObjectIdentifier* name, const MibVariable* variable, int action);

QS_DECLARE_TABLE_HANDLER(applEntry)
QS_DECLARE_TABLE_HANDLER(assocEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsDbEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsDbInfoEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsDbParamEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsDbLimitedResourceEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsSrvEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsSrvInfoEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsSrvParamEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsSrvLimitedResourceEntry)
QS_DECLARE_TABLE_HANDLER(rdbmsRelEntry)
QS_DECLARE_TABLE_HANDLER(qsServerEntry)
QS_DECLARE_TABLE_HANDLER(qsDatabaseEntry)
QS_DECLARE_TABLE_HANDLER(qsTableEntry)
QS_DECLARE_TABLE_HANDLER(qsActiveTableEntry)
QS_DECLARE_TABLE_HANDLER(qsFragmentEntry)
QS_DECLARE_TABLE_HANDLER(qsDbspaceEntry)
QS_DECLARE_TABLE_HANDLER(qsChunkEntry)
QS_DECLARE_TABLE_HANDLER(qsLogicalLogEntry)
QS_DECLARE_TABLE_HANDLER(qsPhysicalLogEntry)
QS_DECLARE_TABLE_HANDLER(qsSessionEntry)
QS_DECLARE_TABLE_HANDLER(qsLockEntry)
QS_DECLARE_TABLE_HANDLER(qsBarEntry)
QS_DECLARE_TABLE_HANDLER(qsSqlHostEntry)
QS_DECLARE_TABLE_HANDLER(qsSnmpEntry)

#undef QS_DECLARE_TABLE_HANDLER

#ifdef __cplusplus
}
#endif

#endif

/*
** The MIB variable table: the 237 served columns, generated from one list.
** Each list line names the column, its table's entry OID, the column number,
** the value type, the declared access and the table's handler; the same list
** gives every column OID its own static sub-identifier array and the table
** entry that points at it. Index columns are not served and do not appear.
*/
#include "agent/mib_table.h"

#include "agent/table_handlers.h"

/* Entry OIDs of the three views' tables. */
#define NSM_ENTRY(t) 1, 3, 6, 1, 2, 1, 27, t, 1
// The rdbms tables sit one arc deeper than the NSM ones: 39 is followed by a fixed 1 before the
// table number. The macro therefore gives ten sub-identifiers where NSM_ENTRY gives nine.
// rdbmsDbName, written RDBMS_ENTRY(1) with column 4, becomes 1.3.6.1.2.1.39.1.1.1.4, eleven in
// all. The expansion is a bare comma list without braces, so it fits only where a list of
// initialisers is expected, and the generating macro has to add the braces and the column.
#define RDBMS_ENTRY(t) 1, 3, 6, 1, 2, 1, 39, 1, t, 1
// Twelve sub-identifiers, thirteen with the column. The vendor arc comes from the headers, and a
// change to it renames all the qs columns at once. These names sort after the two standard views
// because the fifth arc is 4 here and 2 there. Sub-identifiers compare as numbers, not as text, so
// QS_ENTRY(10) belongs after QS_ENTRY(9) although "10" sorts before "9" as a string. A new table
// has to take its place in the list by that rule.
#define QS_ENTRY(t) 1, 3, 6, 1, 4, 1, QS_VENDOR_ENTERPRISE_ARC, 1, 1, 1, t, 1

// The short names keep each list line on one row and end up only in the type and access fields of
// the table entries. INTEGER is signed 32-bit, so a column declared with it tops out at
// 2147483647. The type can't be inferred from a similar column name: qsServerLockRequests is a
// counter, while qsActiveTableLockRequests is an INTEGER. Check the list line itself before
// relying on or changing a type, since managers see the difference.
#define Q_INT ASN_INTEGER
// Octet strings carry a length and need no terminator on the wire. Besides names and free text,
// this type is declared for points in time such as qsDatabaseCreated, qsDbspaceBackupDate and
// qsBarTimeStamp, so those are not numbers that a manager can subtract. Intervals such as
// qsSnmpRefreshInterval use Q_TCK instead.
#define Q_STR ASN_OCTETSTRING
// Says that the value is itself an object identifier, as for qsSnmpOID or rdbmsDbParamID. That is
// separate from the identifier naming the column: the arrays generated below hold column names,
// whatever type the column's value has.
#define Q_OID ASN_OBJECTIDENTIFIER
// A Counter32 is unsigned, only grows and wraps from 4294967295 to 0. Managers use the difference
// between two readings modulo 2^32: 4294967290 followed by 5 means 11 events, not a fall. A figure
// that can really go down would be read as a huge increase under this type, so it needs Q_GAU or
// Q_INT.
#define Q_CNT ASN_COUNTER32
// A Gauge32 is unsigned like a counter but may rise and fall, and each reading stands on its own.
// It is the type of current levels such as applInboundAssociations, qsServerThreads and
// qsLockWaiters. Swapping it with Q_CNT leaves the 32-bit range as it is but changes how a manager
// interprets successive values.
#define Q_GAU ASN_GAUGE32
// TimeTicks count hundredths of a second in 32 unsigned bits, so one minute is 6000 and the range
// runs out after about 497 days. Whoever fills such a column from seconds has to multiply by 100.
#define Q_TCK ASN_TIMETICKS
// The access is data in the table entry and has no effect on the generated identifier, the entry's
// position or the handler. Every column of the NSM and QS tables carries this value.
#define Q_RO SNMP_ACCESS_READ_ONLY
// Used for some columns of the RDBMS tables only, for example rdbmsDbContact and
// rdbmsSrvInfoMaxInboundAssociations. It declares what the MIB permits and brings no write routine
// with it: these lines name the same _read_func handler as the read-only columns of their table,
// and an entry has room for that one function.
#define Q_RW SNMP_ACCESS_READ_WRITE

/* Serving order: tables in view order, columns ascending. */
#define QS_MIB_COLUMNS(X) \
  X(applName, NSM_ENTRY(1), 2, Q_STR, Q_RO, applEntry_read_func) \
  X(applDirectoryName, NSM_ENTRY(1), 3, Q_STR, Q_RO, applEntry_read_func) \
  X(applVersion, NSM_ENTRY(1), 4, Q_STR, Q_RO, applEntry_read_func) \
  X(applUptime, NSM_ENTRY(1), 5, Q_TCK, Q_RO, applEntry_read_func) \
  X(applOperStatus, NSM_ENTRY(1), 6, Q_INT, Q_RO, applEntry_read_func) \
  X(applLastChange, NSM_ENTRY(1), 7, Q_TCK, Q_RO, applEntry_read_func) \
  X(applInboundAssociations, NSM_ENTRY(1), 8, Q_GAU, Q_RO, applEntry_read_func) \
  X(applOutboundAssociations, NSM_ENTRY(1), 9, Q_GAU, Q_RO, applEntry_read_func) \
  X(applAccumulatedInboundAssociations, NSM_ENTRY(1), 10, Q_CNT, Q_RO, applEntry_read_func) \
  X(applAccumulatedOutboundAssociations, NSM_ENTRY(1), 11, Q_CNT, Q_RO, applEntry_read_func) \
  X(applLastInboundActivity, NSM_ENTRY(1), 12, Q_TCK, Q_RO, applEntry_read_func) \
  X(applLastOutboundActivity, NSM_ENTRY(1), 13, Q_TCK, Q_RO, applEntry_read_func) \
  X(applRejectedInboundAssociations, NSM_ENTRY(1), 14, Q_CNT, Q_RO, applEntry_read_func) \
  X(applFailedOutboundAssociations, NSM_ENTRY(1), 15, Q_CNT, Q_RO, applEntry_read_func) \
  X(assocRemoteApplication, NSM_ENTRY(2), 2, Q_STR, Q_RO, assocEntry_read_func) \
  X(assocApplicationProtocol, NSM_ENTRY(2), 3, Q_OID, Q_RO, assocEntry_read_func) \
  X(assocApplicationType, NSM_ENTRY(2), 4, Q_INT, Q_RO, assocEntry_read_func) \
  X(assocDuration, NSM_ENTRY(2), 5, Q_TCK, Q_RO, assocEntry_read_func) \
  X(rdbmsDbPrivateMibOID, RDBMS_ENTRY(1), 2, Q_OID, Q_RO, rdbmsDbEntry_read_func) \
  X(rdbmsDbVendorName, RDBMS_ENTRY(1), 3, Q_STR, Q_RO, rdbmsDbEntry_read_func) \
  X(rdbmsDbName, RDBMS_ENTRY(1), 4, Q_STR, Q_RO, rdbmsDbEntry_read_func) \
  X(rdbmsDbContact, RDBMS_ENTRY(1), 5, Q_STR, Q_RW, rdbmsDbEntry_read_func) \
  X(rdbmsDbInfoProductName, RDBMS_ENTRY(2), 1, Q_STR, Q_RO, rdbmsDbInfoEntry_read_func) \
  X(rdbmsDbInfoVersion, RDBMS_ENTRY(2), 2, Q_STR, Q_RO, rdbmsDbInfoEntry_read_func) \
  X(rdbmsDbInfoSizeUnits, RDBMS_ENTRY(2), 3, Q_INT, Q_RO, rdbmsDbInfoEntry_read_func) \
  X(rdbmsDbInfoSizeAllocated, RDBMS_ENTRY(2), 4, Q_INT, Q_RW, rdbmsDbInfoEntry_read_func) \
  X(rdbmsDbInfoSizeUsed, RDBMS_ENTRY(2), 5, Q_INT, Q_RO, rdbmsDbInfoEntry_read_func) \
  X(rdbmsDbInfoLastBackup, RDBMS_ENTRY(2), 6, Q_STR, Q_RO, rdbmsDbInfoEntry_read_func) \
  X(rdbmsDbParamID, RDBMS_ENTRY(3), 3, Q_OID, Q_RO, rdbmsDbParamEntry_read_func) \
  X(rdbmsDbParamCurrValue, RDBMS_ENTRY(3), 4, Q_STR, Q_RW, rdbmsDbParamEntry_read_func) \
  X(rdbmsDbParamComment, RDBMS_ENTRY(3), 5, Q_STR, Q_RW, rdbmsDbParamEntry_read_func) \
  X(rdbmsDbLimitedResourceID, RDBMS_ENTRY(4), 2, Q_OID, Q_RO, rdbmsDbLimitedResourceEntry_read_func) \
  X(rdbmsDbLimitedResourceLimit, RDBMS_ENTRY(4), 3, Q_INT, Q_RW, rdbmsDbLimitedResourceEntry_read_func) \
  X(rdbmsDbLimitedResourceCurrent, RDBMS_ENTRY(4), 4, Q_INT, Q_RO, rdbmsDbLimitedResourceEntry_read_func) \
  X(rdbmsDbLimitedResourceHighwater, RDBMS_ENTRY(4), 5, Q_INT, Q_RO, rdbmsDbLimitedResourceEntry_read_func) \
  X(rdbmsDbLimitedResourceFailures, RDBMS_ENTRY(4), 6, Q_CNT, Q_RO, rdbmsDbLimitedResourceEntry_read_func) \
  X(rdbmsDbLimitedResourceDescription, RDBMS_ENTRY(4), 7, Q_STR, Q_RW, rdbmsDbLimitedResourceEntry_read_func) \
  X(rdbmsSrvPrivateMibOID, RDBMS_ENTRY(5), 1, Q_OID, Q_RO, rdbmsSrvEntry_read_func) \
  X(rdbmsSrvVendorName, RDBMS_ENTRY(5), 2, Q_STR, Q_RO, rdbmsSrvEntry_read_func) \
  X(rdbmsSrvProductName, RDBMS_ENTRY(5), 3, Q_STR, Q_RO, rdbmsSrvEntry_read_func) \
  X(rdbmsSrvContact, RDBMS_ENTRY(5), 4, Q_STR, Q_RW, rdbmsSrvEntry_read_func) \
  X(rdbmsSrvInfoStartupTime, RDBMS_ENTRY(6), 1, Q_STR, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoFinishedTransactions, RDBMS_ENTRY(6), 2, Q_GAU, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoDiskReads, RDBMS_ENTRY(6), 3, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoLogicalReads, RDBMS_ENTRY(6), 4, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoDiskWrites, RDBMS_ENTRY(6), 5, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoLogicalWrites, RDBMS_ENTRY(6), 6, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoPageReads, RDBMS_ENTRY(6), 7, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoPageWrites, RDBMS_ENTRY(6), 8, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoDiskOutOfSpaces, RDBMS_ENTRY(6), 9, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoHandledRequests, RDBMS_ENTRY(6), 10, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoRequestRecvs, RDBMS_ENTRY(6), 11, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoRequestSends, RDBMS_ENTRY(6), 12, Q_CNT, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoHighwaterInboundAssociations, RDBMS_ENTRY(6), 13, Q_GAU, Q_RO, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvInfoMaxInboundAssociations, RDBMS_ENTRY(6), 14, Q_GAU, Q_RW, rdbmsSrvInfoEntry_read_func) \
  X(rdbmsSrvParamID, RDBMS_ENTRY(7), 3, Q_OID, Q_RO, rdbmsSrvParamEntry_read_func) \
  X(rdbmsSrvParamCurrValue, RDBMS_ENTRY(7), 4, Q_STR, Q_RW, rdbmsSrvParamEntry_read_func) \
  X(rdbmsSrvParamComment, RDBMS_ENTRY(7), 5, Q_STR, Q_RW, rdbmsSrvParamEntry_read_func) \
  X(rdbmsSrvLimitedResourceID, RDBMS_ENTRY(8), 2, Q_OID, Q_RO, rdbmsSrvLimitedResourceEntry_read_func) \
  X(rdbmsSrvLimitedResourceLimit, RDBMS_ENTRY(8), 3, Q_INT, Q_RW, rdbmsSrvLimitedResourceEntry_read_func) \
  X(rdbmsSrvLimitedResourceCurrent, RDBMS_ENTRY(8), 4, Q_INT, Q_RO, rdbmsSrvLimitedResourceEntry_read_func) \
  X(rdbmsSrvLimitedResourceHighwater, RDBMS_ENTRY(8), 5, Q_INT, Q_RO, rdbmsSrvLimitedResourceEntry_read_func) \
  X(rdbmsSrvLimitedResourceFailures, RDBMS_ENTRY(8), 6, Q_CNT, Q_RO, rdbmsSrvLimitedResourceEntry_read_func) \
  X(rdbmsSrvLimitedResourceDescription, RDBMS_ENTRY(8), 7, Q_STR, Q_RW, rdbmsSrvLimitedResourceEntry_read_func) \
  X(rdbmsRelState, RDBMS_ENTRY(9), 1, Q_INT, Q_RO, rdbmsRelEntry_read_func) \
  X(rdbmsRelActiveTime, RDBMS_ENTRY(9), 2, Q_STR, Q_RO, rdbmsRelEntry_read_func) \
  X(qsServerMode, QS_ENTRY(1), 1, Q_INT, Q_RO, qsServerEntry_read_func) \
  X(qsServerCheckpointInProgress, QS_ENTRY(1), 2, Q_INT, Q_RO, qsServerEntry_read_func) \
  X(qsServerPageSize, QS_ENTRY(1), 3, Q_INT, Q_RO, qsServerEntry_read_func) \
  X(qsServerThreads, QS_ENTRY(1), 4, Q_GAU, Q_RO, qsServerEntry_read_func) \
  X(qsServerVPs, QS_ENTRY(1), 5, Q_GAU, Q_RO, qsServerEntry_read_func) \
  X(qsServerVirtualMemory, QS_ENTRY(1), 6, Q_INT, Q_RO, qsServerEntry_read_func) \
  X(qsServerResidentMemory, QS_ENTRY(1), 7, Q_INT, Q_RO, qsServerEntry_read_func) \
  X(qsServerMessageMemory, QS_ENTRY(1), 8, Q_INT, Q_RO, qsServerEntry_read_func) \
  X(qsServerIsamCalls, QS_ENTRY(1), 9, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLatchWaits, QS_ENTRY(1), 10, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLockRequests, QS_ENTRY(1), 11, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLockWaits, QS_ENTRY(1), 12, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerBufferWaits, QS_ENTRY(1), 13, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerCheckpoints, QS_ENTRY(1), 14, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerCheckpointWaits, QS_ENTRY(1), 15, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerDeadLocks, QS_ENTRY(1), 16, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLockTimeouts, QS_ENTRY(1), 17, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLogicalLogRecords, QS_ENTRY(1), 18, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLogicalLogPageWrites, QS_ENTRY(1), 19, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLogicalLogWrites, QS_ENTRY(1), 20, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerBufferFlushes, QS_ENTRY(1), 21, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerForegroundWrites, QS_ENTRY(1), 22, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerLRUWrites, QS_ENTRY(1), 23, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerChunkWrites, QS_ENTRY(1), 24, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerReadAheadPages, QS_ENTRY(1), 25, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerReadAheadPagesUsed, QS_ENTRY(1), 26, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerSequentialScans, QS_ENTRY(1), 27, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerMemorySorts, QS_ENTRY(1), 28, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerDiskSorts, QS_ENTRY(1), 29, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerMaxSortSpace, QS_ENTRY(1), 30, Q_INT, Q_RO, qsServerEntry_read_func) \
  X(qsServerNetworkReads, QS_ENTRY(1), 31, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerNetworkWrites, QS_ENTRY(1), 32, Q_CNT, Q_RO, qsServerEntry_read_func) \
  X(qsServerPDQCalls, QS_ENTRY(1), 33, Q_GAU, Q_RO, qsServerEntry_read_func) \
  X(qsDatabaseDbspace, QS_ENTRY(2), 1, Q_STR, Q_RO, qsDatabaseEntry_read_func) \
  X(qsDatabaseCreated, QS_ENTRY(2), 2, Q_STR, Q_RO, qsDatabaseEntry_read_func) \
  X(qsDatabaseLogging, QS_ENTRY(2), 3, Q_INT, Q_RO, qsDatabaseEntry_read_func) \
  X(qsDatabaseOpenStatus, QS_ENTRY(2), 4, Q_INT, Q_RO, qsDatabaseEntry_read_func) \
  X(qsDatabaseUsers, QS_ENTRY(2), 5, Q_INT, Q_RO, qsDatabaseEntry_read_func) \
  X(qsTableName, QS_ENTRY(3), 2, Q_STR, Q_RO, qsTableEntry_read_func) \
  X(qsTableOwner, QS_ENTRY(3), 3, Q_STR, Q_RO, qsTableEntry_read_func) \
  X(qsTableType, QS_ENTRY(3), 4, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableLockLevel, QS_ENTRY(3), 5, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableCreated, QS_ENTRY(3), 6, Q_STR, Q_RO, qsTableEntry_read_func) \
  X(qsTableFirstDbspace, QS_ENTRY(3), 7, Q_STR, Q_RO, qsTableEntry_read_func) \
  X(qsTableRowSize, QS_ENTRY(3), 8, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableRows, QS_ENTRY(3), 9, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableColumns, QS_ENTRY(3), 10, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableIndices, QS_ENTRY(3), 11, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableExtents, QS_ENTRY(3), 12, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTablePagesAllocated, QS_ENTRY(3), 13, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTablePagesUsed, QS_ENTRY(3), 14, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableFragments, QS_ENTRY(3), 15, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableFragmentStrategy, QS_ENTRY(3), 16, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsTableActiveFragments, QS_ENTRY(3), 17, Q_INT, Q_RO, qsTableEntry_read_func) \
  X(qsActiveTableStatus, QS_ENTRY(4), 1, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableIsBeingAltered, QS_ENTRY(4), 2, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableUsers, QS_ENTRY(4), 3, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableLockRequests, QS_ENTRY(4), 4, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableLockWaits, QS_ENTRY(4), 5, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableLockTimeouts, QS_ENTRY(4), 6, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableIsamReads, QS_ENTRY(4), 7, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableIsamWrites, QS_ENTRY(4), 8, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableBufferReads, QS_ENTRY(4), 9, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsActiveTableBufferWrites, QS_ENTRY(4), 10, Q_INT, Q_RO, qsActiveTableEntry_read_func) \
  X(qsFragmentType, QS_ENTRY(5), 2, Q_INT, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentDbspace, QS_ENTRY(5), 3, Q_STR, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentExpression, QS_ENTRY(5), 4, Q_STR, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentIndexName, QS_ENTRY(5), 5, Q_STR, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentExtents, QS_ENTRY(5), 6, Q_INT, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentPagesAllocated, QS_ENTRY(5), 7, Q_INT, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentPagesUsed, QS_ENTRY(5), 8, Q_INT, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentIsamReads, QS_ENTRY(5), 9, Q_INT, Q_RO, qsFragmentEntry_read_func) \
  X(qsFragmentIsamWrites, QS_ENTRY(5), 10, Q_INT, Q_RO, qsFragmentEntry_read_func) \
  X(qsDbspaceName, QS_ENTRY(6), 2, Q_STR, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceOwner, QS_ENTRY(6), 3, Q_STR, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceCreated, QS_ENTRY(6), 4, Q_STR, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceChunks, QS_ENTRY(6), 5, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceType, QS_ENTRY(6), 6, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceMirrorStatus, QS_ENTRY(6), 7, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceRecoveryStatus, QS_ENTRY(6), 8, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceBackupStatus, QS_ENTRY(6), 9, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceMiscStatus, QS_ENTRY(6), 10, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspacePagesAllocated, QS_ENTRY(6), 11, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspacePagesUsed, QS_ENTRY(6), 12, Q_INT, Q_RO, qsDbspaceEntry_read_func) \
  X(qsDbspaceBackupDate, QS_ENTRY(6), 13, Q_STR, Q_RO, qsDbspaceEntry_read_func) \
  X(qsChunkFileName, QS_ENTRY(7), 2, Q_STR, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkFileOffset, QS_ENTRY(7), 3, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkPagesAllocated, QS_ENTRY(7), 4, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkPagesUsed, QS_ENTRY(7), 5, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkType, QS_ENTRY(7), 6, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkStatus, QS_ENTRY(7), 7, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkMirroring, QS_ENTRY(7), 8, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkReads, QS_ENTRY(7), 9, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkPageReads, QS_ENTRY(7), 10, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkWrites, QS_ENTRY(7), 11, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkPageWrites, QS_ENTRY(7), 12, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkMirrorFileName, QS_ENTRY(7), 13, Q_STR, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkMirrorFileOffset, QS_ENTRY(7), 14, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsChunkMirrorStatus, QS_ENTRY(7), 15, Q_INT, Q_RO, qsChunkEntry_read_func) \
  X(qsLogicalLogID, QS_ENTRY(8), 2, Q_INT, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsLogicalLogDbspace, QS_ENTRY(8), 3, Q_STR, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsLogicalLogStatus, QS_ENTRY(8), 4, Q_INT, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsLogicalLogContainsLastCheckpoint, QS_ENTRY(8), 5, Q_INT, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsLogicalLogIsTemporary, QS_ENTRY(8), 6, Q_INT, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsLogicalLogPagesAllocated, QS_ENTRY(8), 7, Q_INT, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsLogicalLogPagesUsed, QS_ENTRY(8), 8, Q_INT, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsLogicalLogFillTime, QS_ENTRY(8), 9, Q_STR, Q_RO, qsLogicalLogEntry_read_func) \
  X(qsPhysicalLogDbspace, QS_ENTRY(9), 1, Q_STR, Q_RO, qsPhysicalLogEntry_read_func) \
  X(qsPhysicalLogBufferSize, QS_ENTRY(9), 2, Q_INT, Q_RO, qsPhysicalLogEntry_read_func) \
  X(qsPhysicalLogBufferUsed, QS_ENTRY(9), 3, Q_INT, Q_RO, qsPhysicalLogEntry_read_func) \
  X(qsPhysicalLogPageWrites, QS_ENTRY(9), 4, Q_INT, Q_RO, qsPhysicalLogEntry_read_func) \
  X(qsPhysicalLogWrites, QS_ENTRY(9), 5, Q_INT, Q_RO, qsPhysicalLogEntry_read_func) \
  X(qsPhysicalLogPagesAllocated, QS_ENTRY(9), 6, Q_INT, Q_RO, qsPhysicalLogEntry_read_func) \
  X(qsPhysicalLogPagesUsed, QS_ENTRY(9), 7, Q_INT, Q_RO, qsPhysicalLogEntry_read_func) \
  X(qsSessionUserName, QS_ENTRY(10), 2, Q_STR, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionUserProgramVersion, QS_ENTRY(10), 3, Q_STR, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionUserProcessId, QS_ENTRY(10), 4, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionUserTime, QS_ENTRY(10), 5, Q_TCK, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionState, QS_ENTRY(10), 6, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionDatabase, QS_ENTRY(10), 7, Q_STR, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionCurrentMemory, QS_ENTRY(10), 8, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionThreads, QS_ENTRY(10), 9, Q_GAU, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionLockRequests, QS_ENTRY(10), 10, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionLocksHeld, QS_ENTRY(10), 11, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionLockWaits, QS_ENTRY(10), 12, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionLockTimeouts, QS_ENTRY(10), 13, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionLogRecords, QS_ENTRY(10), 14, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionIsamReads, QS_ENTRY(10), 15, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionIsamWrites, QS_ENTRY(10), 16, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionPageReads, QS_ENTRY(10), 17, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionPageWrites, QS_ENTRY(10), 18, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionLongTxs, QS_ENTRY(10), 19, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionLogSpace, QS_ENTRY(10), 20, Q_CNT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionHighwaterLogSpace, QS_ENTRY(10), 21, Q_GAU, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionSqlStatement, QS_ENTRY(10), 22, Q_STR, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionSqlIsolation, QS_ENTRY(10), 23, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionSqlLockWaitMode, QS_ENTRY(10), 24, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionSqlEstimatedCost, QS_ENTRY(10), 25, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionSqlEstimatedRows, QS_ENTRY(10), 26, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionSqlError, QS_ENTRY(10), 27, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionSqlIsamError, QS_ENTRY(10), 28, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionTransactionStatus, QS_ENTRY(10), 29, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionTransactionBeginLog, QS_ENTRY(10), 30, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsSessionTransactionLastLog, QS_ENTRY(10), 31, Q_INT, Q_RO, qsSessionEntry_read_func) \
  X(qsLockDatabaseName, QS_ENTRY(11), 2, Q_STR, Q_RO, qsLockEntry_read_func) \
  X(qsLockTableName, QS_ENTRY(11), 3, Q_STR, Q_RO, qsLockEntry_read_func) \
  X(qsLockType, QS_ENTRY(11), 4, Q_INT, Q_RO, qsLockEntry_read_func) \
  X(qsLockGranularity, QS_ENTRY(11), 5, Q_INT, Q_RO, qsLockEntry_read_func) \
  X(qsLockRowId, QS_ENTRY(11), 6, Q_INT, Q_RO, qsLockEntry_read_func) \
  X(qsLockWaiters, QS_ENTRY(11), 7, Q_GAU, Q_RO, qsLockEntry_read_func) \
  X(qsLockGrantTime, QS_ENTRY(11), 8, Q_TCK, Q_RO, qsLockEntry_read_func) \
  X(qsBarObjectName, QS_ENTRY(12), 3, Q_STR, Q_RO, qsBarEntry_read_func) \
  X(qsBarObjectType, QS_ENTRY(12), 4, Q_INT, Q_RO, qsBarEntry_read_func) \
  X(qsBarBackupLevel, QS_ENTRY(12), 5, Q_INT, Q_RO, qsBarEntry_read_func) \
  X(qsBarActionStatus, QS_ENTRY(12), 6, Q_INT, Q_RO, qsBarEntry_read_func) \
  X(qsBarTimeStamp, QS_ENTRY(12), 7, Q_STR, Q_RO, qsBarEntry_read_func) \
  X(qsSqlHostName, QS_ENTRY(13), 2, Q_STR, Q_RO, qsSqlHostEntry_read_func) \
  X(qsSqlHostNetType, QS_ENTRY(13), 3, Q_STR, Q_RO, qsSqlHostEntry_read_func) \
  X(qsSqlHostServerName, QS_ENTRY(13), 4, Q_STR, Q_RO, qsSqlHostEntry_read_func) \
  X(qsSqlHostServiceName, QS_ENTRY(13), 5, Q_STR, Q_RO, qsSqlHostEntry_read_func) \
  X(qsSnmpName, QS_ENTRY(14), 2, Q_STR, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpOID, QS_ENTRY(14), 3, Q_OID, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpRefreshType, QS_ENTRY(14), 4, Q_INT, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpRefreshInterval, QS_ENTRY(14), 5, Q_TCK, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpNextRefresh, QS_ENTRY(14), 6, Q_TCK, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpRefreshes, QS_ENTRY(14), 7, Q_CNT, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpHoldInterval, QS_ENTRY(14), 8, Q_TCK, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpRows, QS_ENTRY(14), 9, Q_INT, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpColumns, QS_ENTRY(14), 10, Q_INT, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpRetries, QS_ENTRY(14), 11, Q_CNT, Q_RO, qsSnmpEntry_read_func) \
  X(qsSnmpFailures, QS_ENTRY(14), 12, Q_CNT, Q_RO, qsSnmpEntry_read_func) \

// For applName this yields applName_ids[] = {1, 3, 6, 1, 2, 1, 27, 1, 1, 2}. The entry argument is
// still one argument when the macro is called and turns into a comma list only on substitution;
// passing it on to another function-like macro would split it into many arguments. The size is
// left to the compiler because the three views give 10, 11 or 13 elements. The array is not const
// because an AsnObjectIdentifier holds a writable pointer, so code that wants to alter a name must
// copy it first. A column name used twice fails to compile.
#define QS_COLUMN_IDS(name, entry, column, type, access, handler) static UINT name##_ids[] = {entry, column};
// Has to stand before the table: each entry takes both the address and the sizeof of its array,
// and sizeof needs the finished array type. For applName that is 40 / 4 = 10 sub-identifiers with
// a four-byte UINT. The entries also store the column number less one, so applName, column 2, gets
// 1, and rdbmsDbInfoProductName, column 1, gets 0. Gaps left by index columns stay in that number;
// it is not a running count of the served columns. No semicolon follows because every expansion
// ends with its own.
QS_MIB_COLUMNS(QS_COLUMN_IDS)

#define QS_COLUMN_ENTRY(name, entry, column, type, access, handler) \
  {#name, {sizeof(name##_ids) / sizeof(UINT), name##_ids}, type, access, column - 1, handler},

extern "C" const MibVariable mibVariableTable[MIB_VARIABLE_COUNT] = {QS_MIB_COLUMNS(QS_COLUMN_ENTRY)};

// Drops all six arguments and leaves one +1 for each list line, which turns the list into a sum
// the compiler can evaluate. It has to accept the same six parameters as the other two generators,
// so a new field in the list means changing all three together.
#define QS_COLUMN_ONE(name, entry, column, type, access, handler) +1
// Expands to 0 +1 +1 ... == MIB_VARIABLE_COUNT; addition binds tighter than ==, so the whole sum
// is compared. An overlong list already fails as too many initialisers, but a short one would
// compile and leave empty entries at the end of the table. With a count of 237, deleting one line
// gives 236 and stops the build here. Adding a column therefore means a new list line at its
// sorted place and a higher constant. The check covers the number alone: wrong order, a repeated
// table and column under another name, or a mismatched handler passes.
static_assert(0 QS_MIB_COLUMNS(QS_COLUMN_ONE) == MIB_VARIABLE_COUNT, "one list line per served column");

// Gives the number of table entries to code that reads it as a variable; valid indexes run from 0
// to one below it. It counts columns, not the rows or instances a table has at run time. A const
// at namespace scope is normally private to its source file in C++, but the extern "C" directly on
// the declaration gives it external linkage, as it does for the table. Taking the value from the
// same constant that sizes the array keeps the two equal.
extern "C" const UINT mibVariableCount = MIB_VARIABLE_COUNT;

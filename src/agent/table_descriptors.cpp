/*
** The descriptors of the 25 served tables, with their getter adapters, row
** records and column lists. Each table owns one static row record and one
** column record: handlers run one at a time under the request mutexes, and
** a converted value lives until the next fetch of the same table.
**
** Column lists name the row field of every served column; a field carries
** the column's MIB name, so a test can hold the lists against the MIB
** variable table. Index fields are the row's leading fields, in index order.
*/
#include "agent/table_descriptors.h"

#include <stddef.h>
#include <stdint.h>

#include "qssnmpapi/rows.h"

// Works on an array only, not on a pointer to one. The BYTE cast limits a column list to 255
// entries; the longest here, qsServerColumns, has 33.
#define QS_COUNT_OF(a) ((BYTE)(sizeof(a) / sizeof((a)[0])))
// sizeof does not evaluate its operand, so the null pointer only names the row type and is never
// followed. The result is the full size of a character array field, which the two tables with a
// string index put into their descriptors.
#define QS_FIELD_SIZE(R, f) ((WORD)sizeof(((R*)nullptr)->f))

// The entry's values are the column number, the kind of value, the field's offset in the row and
// its name as text. Because #f spells the field, the row field must be written exactly like the
// MIB object; renaming the field also renames the column here.
#define QS_NUM(R, c, f) {c, QS_VALUE_NUMBER, offsetof(R, f), #f}
// Marks a field the row holds as text. Offset and name are formed as for QS_NUM, so only the kind
// tells the two apart, and the compiler does not check it against the field's type.
#define QS_TEXT(R, c, f) {c, QS_VALUE_TEXT, offsetof(R, f), #f}
// Marks a date held as 8 raw bytes. Such a field is not text: a zero byte inside it is data, so
// its length has to come from the kind and not from a terminator.
#define QS_DATE8(R, c, f) {c, QS_VALUE_BYTES8, offsetof(R, f), #f}
// Marks a date held as 11 raw bytes. The kind must agree with the field in the row, since the
// entry carries an offset but no size; the 8-byte kind on such a field would leave out its last
// three bytes.
#define QS_DATE11(R, c, f) {c, QS_VALUE_BYTES11, offsetof(R, f), #f}
// Marks a field that holds an object identifier as text, to be served as an OID and not as a
// string. The kind is what keeps it apart from QS_TEXT, since the row holds text in both cases.
#define QS_OIDTEXT(R, c, f) {c, QS_VALUE_OID_TEXT, offsetof(R, f), #f}

// Shared by 24 of the 25 descriptors; rdbmsDbParamTable has its own wording.
#define QS_INVALID_LENGTH_LINE "Invalid instance length for PDU request.\n"

/* ---- Getter adapters: index values in each getter's argument order ---- */

/* The getters take signed 32-bit indexes, and no row has an index field of
** 2^31 or more. The handler never passes such a component; should one come
** through, it reaches the getter as the largest index rather than as a
** negative one, which a getter would take for an index before every row. */
static inline int qsIndexArg(UINT value) { return value > (UINT)INT32_MAX ? INT32_MAX : (int)value; }
// Needs a parameter called index in the function that uses it. i is the component's place in the
// instance, counted from 0, and a string component keeps its place: rdbmsSrvParamTable reads 0 and
// 2 as numbers and takes component 1 from index->text. The value 7 passes as 7, 2147483648 as
// 2147483647.
#define QS_ARG(i) qsIndexArg(index->number[i])

// The pattern of all the adapters: they give getters with different argument lists one signature,
// so a descriptor can hold any of them. The cast of row is unchecked; it is right only because the
// descriptor names this adapter together with applRecord and sizeof(applRow). The getter's result
// goes back unchanged.
static int qsGetApplRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetApplRow(QS_ARG(0), t, (applRow*)row);
}
// One component, rdbmsDbIndex. The descriptor pairs this adapter with rdbmsDbRecord, and both must
// change together if the row type does.
static int qsGetRdbmsDbRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetRdbmsDbRow(QS_ARG(0), t, (rdbmsDbRow*)row);
}
// Takes the same single index as qsGetRdbmsDbRowAt, since both tables are indexed by rdbmsDbIndex,
// but fills a different row type; the two adapters are therefore not interchangeable in the
// descriptors.
static int qsGetRdbmsDbInfoRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetRdbmsDbInfoRow(QS_ARG(0), t, (rdbmsDbInfoRow*)row);
}
// Here component 0 is applIndex, as in applTable, and not a database index. The getter cannot tell
// the difference, because both are plain integers.
static int qsGetRdbmsSrvRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetRdbmsSrvRow(QS_ARG(0), t, (rdbmsSrvRow*)row);
}
// Indexed by applIndex alone, like qsGetRdbmsSrvRowAt. Instance 1 of both tables thus stands for
// the same application, with its details spread over two row types.
static int qsGetRdbmsSrvInfoRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetRdbmsSrvInfoRow(QS_ARG(0), t, (rdbmsSrvInfoRow*)row);
}
// The instance is (applIndex, rdbmsSrvParamName, rdbmsSrvParamSubIndex). The middle component is
// the string, so the second number is QS_ARG(2); QS_ARG(1) would read the number slot that belongs
// to the string's place.
static int qsGetRdbmsSrvParamRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetRdbmsSrvParamRow(QS_ARG(0), index->text, QS_ARG(2), t, (rdbmsSrvParamRow*)row);
}
// The instance is (applIndex, rdbmsSrvLimitedResourceName): one number, then the string that ends
// it. index->text has room for one string, which is enough because no table here has more than one
// string component.
static int qsGetSrvLimitedResourceRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetSrvLimitedResourceRow(QS_ARG(0), index->text, t, (rdbmsSrvLimitedResourceRow*)row);
}
/* The instance is (rdbmsDbIndex, applIndex); the getter wants them reversed. */
static int qsGetRdbmsRelRowAt(const QsIndexValues* index, int t, void* row) {
  // For instance 3.1 the database index is 3 and the application index 1, so the call is
  // QsGetRdbmsRelRow(1, 3, ...). The offsets in the descriptor stay in instance order,
  // rdbmsDbIndex first, so only this call turns them round.
  return QsGetRdbmsRelRow(QS_ARG(1), QS_ARG(0), t, (rdbmsRelRow*)row);
}
// One component, applIndex, and one row that carries all 33 columns of the table; whichever column
// is asked for, the same getter fills the whole qsServerRow.
static int qsGetServerRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetServerRow(QS_ARG(0), t, (qsServerRow*)row);
}
// Instance 1.4 means applIndex 1 and rdbmsDbIndex 4. Unlike rdbmsRelTable, which has the same two
// indexes, the application comes first both in the instance and in the getter, so nothing is
// swapped.
static int qsGetDatabaseRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetDatabaseRow(QS_ARG(0), QS_ARG(1), t, (qsDatabaseRow*)row);
}
// The three components go through in instance order: applIndex, rdbmsDbIndex, tabid. Instance
// 1.4.100 therefore asks for table 100 of database 4 under application 1.
static int qsGetTableRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetTableRow(QS_ARG(0), QS_ARG(1), QS_ARG(2), t, (qsTableRow*)row);
}
// Has the same three components as qsGetTableRowAt, but another getter and row type. A row that
// exists in one table need not exist in the other, so an answer from one says nothing about the
// other.
static int qsGetActiveTableRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetActiveTableRow(QS_ARG(0), QS_ARG(1), QS_ARG(2), t, (qsActiveTableRow*)row);
}
// The longest instance here, with four components: applIndex, rdbmsDbIndex, tabid and
// fragmentNumber. The first three are those of qsTableTable, so the fragments of a table sort
// together under its instance.
static int qsGetFragmentRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetFragmentRow(QS_ARG(0), QS_ARG(1), QS_ARG(2), QS_ARG(3), t, (qsFragmentRow*)row);
}
// The second component is dbspaceNumber, not a database index, although the shape of the call is
// the same as for qsGetDatabaseRowAt.
static int qsGetDbspaceRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetDbspaceRow(QS_ARG(0), QS_ARG(1), t, (qsDbspaceRow*)row);
}
// Fills the row for the columns of qsChunkTable outside the mirror group; for that group the
// descriptor names a second getter, the adapter below. Components are applIndex, dbspaceNumber and
// chunkNumber.
static int qsGetChunkRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetChunkRow(QS_ARG(0), QS_ARG(1), QS_ARG(2), t, (qsChunkRow*)row);
}
// The second getter of qsChunkTable, named in the descriptor for columns 13 to 15 with
// mirrorPresent as its flag. It takes the same index and casts to the same qsChunkRow as the
// first, because both work on the one chunk record.
static int qsGetChunkMirrorInfoRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetChunkMirrorInfoRow(QS_ARG(0), QS_ARG(1), QS_ARG(2), t, (qsChunkRow*)row);
}
// Fills the row for the log columns; the fill time, column 9, has a getter of its own below.
// Components are applIndex and logNumber, the latter being the row's index and not the served
// column qsLogicalLogID.
static int qsGetLogicalLogRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetLogicalLogRow(QS_ARG(0), QS_ARG(1), t, (qsLogicalLogRow*)row);
}
// The second getter of qsLogicalLogTable, for column 9 alone, with fillTimePresent as its flag. It
// is given a qsLogicalLogRow like the first getter, not a bare date field.
static int qsGetLogicalLogFillTimeAt(const QsIndexValues* index, int t, void* row) {
  return QsGetLogicalLogFillTime(QS_ARG(0), QS_ARG(1), t, (qsLogicalLogRow*)row);
}
// Needs only applIndex, where the logical log table needs a log number too: the instance leaves
// room for one physical log row per application.
static int qsGetPhysicalLogRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetPhysicalLogRow(QS_ARG(0), t, (qsPhysicalLogRow*)row);
}
// Components are applIndex and sessionId. The session number is the row's index, so it reaches the
// getter through the instance and is absent from the column list.
static int qsGetSessionRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetSessionRow(QS_ARG(0), QS_ARG(1), t, (qsSessionRow*)row);
}
// Components are applIndex, sessionId and lockNumber, so locks are listed under the session they
// belong to. Instance 1.20.3 is lock 3 of session 20.
static int qsGetLockRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetLockRow(QS_ARG(0), QS_ARG(1), QS_ARG(2), t, (qsLockRow*)row);
}
// Components are applIndex, actionId and objectId. One action can therefore have several rows, one
// for each object, and they follow each other in a walk.
static int qsGetBarRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetBarRow(QS_ARG(0), QS_ARG(1), QS_ARG(2), t, (qsBarRow*)row);
}
// Components are applIndex and number. The field is simply called number in the row, which has
// nothing to do with the number array inside QsIndexValues.
static int qsGetSqlHostRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetSqlHostRow(QS_ARG(0), QS_ARG(1), t, (qsSqlHostRow*)row);
}
// Components are applIndex and tableType. Both are integers, but the first starts from a far
// higher value than in the other tables; see the records of this table below.
static int qsGetSnmpRowAt(const QsIndexValues* index, int t, void* row) {
  return QsGetSnmpRow(QS_ARG(0), QS_ARG(1), t, (qsSnmpRow*)row);
}

/* ---- Row records, column records and column lists ---- */

#define QS_TABLE_RECORDS(base, R) \
  static R base##Record;          \
  static QsColumnRecord base##Values;

// Expands to applRecord, the row the getter fills, and applValues, the column record. They are
// static, so they start zeroed and keep their last content between requests. They must stand
// before the descriptors, which take their addresses. The macro ends in its own semicolon. The
// list starts at column 2: applIndex, the index, is not served as a column but appears in the
// instance.
QS_TABLE_RECORDS(appl, applRow)
static const QsColumnDescriptor applColumns[] = {
    QS_TEXT(applRow, 2, applName),
    QS_TEXT(applRow, 3, applDirectoryName),
    QS_TEXT(applRow, 4, applVersion),
    QS_NUM(applRow, 5, applUptime),
    QS_NUM(applRow, 6, applOperStatus),
    QS_NUM(applRow, 7, applLastChange),
    QS_NUM(applRow, 8, applInboundAssociations),
    QS_NUM(applRow, 9, applOutboundAssociations),
    QS_NUM(applRow, 10, applAccumulatedInboundAssociations),
    QS_NUM(applRow, 11, applAccumulatedOutboundAssociations),
    QS_NUM(applRow, 12, applLastInboundActivity),
    QS_NUM(applRow, 13, applLastOutboundActivity),
    QS_NUM(applRow, 14, applRejectedInboundAssociations),
    QS_NUM(applRow, 15, applFailedOutboundAssociations),
};

// Column 1 is absent because it is the index, rdbmsDbIndex. The private MIB identifier is text in
// the row but is served as an OID, hence QS_OIDTEXT; the three columns after it are strings.
QS_TABLE_RECORDS(rdbmsDb, rdbmsDbRow)
static const QsColumnDescriptor rdbmsDbColumns[] = {
    QS_OIDTEXT(rdbmsDbRow, 2, rdbmsDbPrivateMibOID),
    QS_TEXT(rdbmsDbRow, 3, rdbmsDbVendorName),
    QS_TEXT(rdbmsDbRow, 4, rdbmsDbName),
    QS_TEXT(rdbmsDbRow, 5, rdbmsDbContact),
};

// The numbering starts at 1 here. The index, rdbmsDbIndex, is a column of rdbmsDbTable and only
// borrowed by this table, so no number is left free for it. The last backup is the 8-byte form of
// a date, while other tables use the 11-byte form.
QS_TABLE_RECORDS(rdbmsDbInfo, rdbmsDbInfoRow)
static const QsColumnDescriptor rdbmsDbInfoColumns[] = {
    QS_TEXT(rdbmsDbInfoRow, 1, rdbmsDbInfoProductName),
    QS_TEXT(rdbmsDbInfoRow, 2, rdbmsDbInfoVersion),
    QS_NUM(rdbmsDbInfoRow, 3, rdbmsDbInfoSizeUnits),
    QS_NUM(rdbmsDbInfoRow, 4, rdbmsDbInfoSizeAllocated),
    QS_NUM(rdbmsDbInfoRow, 5, rdbmsDbInfoSizeUsed),
    QS_DATE8(rdbmsDbInfoRow, 6, rdbmsDbInfoLastBackup),
};

// Indexed by applIndex, which belongs to applTable, so the list again starts at 1. It resembles
// rdbmsDbColumns, but its numbers are one lower for the same kind of content: the vendor name is
// column 2 here and column 3 there.
QS_TABLE_RECORDS(rdbmsSrv, rdbmsSrvRow)
static const QsColumnDescriptor rdbmsSrvColumns[] = {
    QS_OIDTEXT(rdbmsSrvRow, 1, rdbmsSrvPrivateMibOID),
    QS_TEXT(rdbmsSrvRow, 2, rdbmsSrvVendorName),
    QS_TEXT(rdbmsSrvRow, 3, rdbmsSrvProductName),
    QS_TEXT(rdbmsSrvRow, 4, rdbmsSrvContact),
};

// The startup time is 11 raw bytes and the other 13 columns are numbers. The descriptor starts the
// index at 1 and has no second getter, so all 14 columns come from the row QsGetRdbmsSrvInfoRow
// fills.
QS_TABLE_RECORDS(rdbmsSrvInfo, rdbmsSrvInfoRow)
static const QsColumnDescriptor rdbmsSrvInfoColumns[] = {
    QS_DATE11(rdbmsSrvInfoRow, 1, rdbmsSrvInfoStartupTime),
    QS_NUM(rdbmsSrvInfoRow, 2, rdbmsSrvInfoFinishedTransactions),
    QS_NUM(rdbmsSrvInfoRow, 3, rdbmsSrvInfoDiskReads),
    QS_NUM(rdbmsSrvInfoRow, 4, rdbmsSrvInfoLogicalReads),
    QS_NUM(rdbmsSrvInfoRow, 5, rdbmsSrvInfoDiskWrites),
    QS_NUM(rdbmsSrvInfoRow, 6, rdbmsSrvInfoLogicalWrites),
    QS_NUM(rdbmsSrvInfoRow, 7, rdbmsSrvInfoPageReads),
    QS_NUM(rdbmsSrvInfoRow, 8, rdbmsSrvInfoPageWrites),
    QS_NUM(rdbmsSrvInfoRow, 9, rdbmsSrvInfoDiskOutOfSpaces),
    QS_NUM(rdbmsSrvInfoRow, 10, rdbmsSrvInfoHandledRequests),
    QS_NUM(rdbmsSrvInfoRow, 11, rdbmsSrvInfoRequestRecvs),
    QS_NUM(rdbmsSrvInfoRow, 12, rdbmsSrvInfoRequestSends),
    QS_NUM(rdbmsSrvInfoRow, 13, rdbmsSrvInfoHighwaterInboundAssociations),
    QS_NUM(rdbmsSrvInfoRow, 14, rdbmsSrvInfoMaxInboundAssociations),
};

// Columns 1 and 2 are missing because the parameter's name and sub-index are parts of the
// instance. The name is a character array in the row, and its size goes into the descriptor
// through QS_FIELD_SIZE as the limit for a string index. All three components start from 0 or an
// empty string, not from 1.
QS_TABLE_RECORDS(rdbmsSrvParam, rdbmsSrvParamRow)
static const QsColumnDescriptor rdbmsSrvParamColumns[] = {
    QS_OIDTEXT(rdbmsSrvParamRow, 3, rdbmsSrvParamID),
    QS_TEXT(rdbmsSrvParamRow, 4, rdbmsSrvParamCurrValue),
    QS_TEXT(rdbmsSrvParamRow, 5, rdbmsSrvParamComment),
};

// The resource's name is column 1 and serves as the index, so the list starts at 2. As in
// rdbmsSrvParamTable the descriptor takes the name's size from the row field; changing the array
// in the row changes the longest index accepted without an edit here.
QS_TABLE_RECORDS(rdbmsSrvLimitedResource, rdbmsSrvLimitedResourceRow)
static const QsColumnDescriptor rdbmsSrvLimitedResourceColumns[] = {
    QS_OIDTEXT(rdbmsSrvLimitedResourceRow, 2, rdbmsSrvLimitedResourceID),
    QS_NUM(rdbmsSrvLimitedResourceRow, 3, rdbmsSrvLimitedResourceLimit),
    QS_NUM(rdbmsSrvLimitedResourceRow, 4, rdbmsSrvLimitedResourceCurrent),
    QS_NUM(rdbmsSrvLimitedResourceRow, 5, rdbmsSrvLimitedResourceHighwater),
    QS_NUM(rdbmsSrvLimitedResourceRow, 6, rdbmsSrvLimitedResourceFailures),
    QS_TEXT(rdbmsSrvLimitedResourceRow, 7, rdbmsSrvLimitedResourceDescription),
};

// Both indexes come from other tables, so the two columns are numbered 1 and 2. The index fields
// are listed in the descriptor as rdbmsDbIndex, then applIndex: answer names are in that order,
// although the getter takes its arguments the other way round.
QS_TABLE_RECORDS(rdbmsRel, rdbmsRelRow)
static const QsColumnDescriptor rdbmsRelColumns[] = {
    QS_NUM(rdbmsRelRow, 1, rdbmsRelState),
    QS_DATE11(rdbmsRelRow, 2, rdbmsRelActiveTime),
};

// The numbers run from 1 to 33 without a gap, since applIndex belongs to applTable. Every entry is
// a number, so a wrong kind cannot show up as garbled text here; a wrong pairing of number and
// field would simply serve another counter's value.
QS_TABLE_RECORDS(qsServer, qsServerRow)
static const QsColumnDescriptor qsServerColumns[] = {
    QS_NUM(qsServerRow, 1, qsServerMode),
    QS_NUM(qsServerRow, 2, qsServerCheckpointInProgress),
    QS_NUM(qsServerRow, 3, qsServerPageSize),
    QS_NUM(qsServerRow, 4, qsServerThreads),
    QS_NUM(qsServerRow, 5, qsServerVPs),
    QS_NUM(qsServerRow, 6, qsServerVirtualMemory),
    QS_NUM(qsServerRow, 7, qsServerResidentMemory),
    QS_NUM(qsServerRow, 8, qsServerMessageMemory),
    QS_NUM(qsServerRow, 9, qsServerIsamCalls),
    QS_NUM(qsServerRow, 10, qsServerLatchWaits),
    QS_NUM(qsServerRow, 11, qsServerLockRequests),
    QS_NUM(qsServerRow, 12, qsServerLockWaits),
    QS_NUM(qsServerRow, 13, qsServerBufferWaits),
    QS_NUM(qsServerRow, 14, qsServerCheckpoints),
    QS_NUM(qsServerRow, 15, qsServerCheckpointWaits),
    QS_NUM(qsServerRow, 16, qsServerDeadLocks),
    QS_NUM(qsServerRow, 17, qsServerLockTimeouts),
    QS_NUM(qsServerRow, 18, qsServerLogicalLogRecords),
    QS_NUM(qsServerRow, 19, qsServerLogicalLogPageWrites),
    QS_NUM(qsServerRow, 20, qsServerLogicalLogWrites),
    QS_NUM(qsServerRow, 21, qsServerBufferFlushes),
    QS_NUM(qsServerRow, 22, qsServerForegroundWrites),
    QS_NUM(qsServerRow, 23, qsServerLRUWrites),
    QS_NUM(qsServerRow, 24, qsServerChunkWrites),
    QS_NUM(qsServerRow, 25, qsServerReadAheadPages),
    QS_NUM(qsServerRow, 26, qsServerReadAheadPagesUsed),
    QS_NUM(qsServerRow, 27, qsServerSequentialScans),
    QS_NUM(qsServerRow, 28, qsServerMemorySorts),
    QS_NUM(qsServerRow, 29, qsServerDiskSorts),
    QS_NUM(qsServerRow, 30, qsServerMaxSortSpace),
    QS_NUM(qsServerRow, 31, qsServerNetworkReads),
    QS_NUM(qsServerRow, 32, qsServerNetworkWrites),
    QS_NUM(qsServerRow, 33, qsServerPDQCalls),
};

// Both indexes, applIndex and rdbmsDbIndex, are borrowed from other tables, so the columns start
// at 1. The descriptor's clamp mask is 0x0, while the other qs tables with more than one component
// have at least one bit set.
QS_TABLE_RECORDS(qsDatabase, qsDatabaseRow)
static const QsColumnDescriptor qsDatabaseColumns[] = {
    QS_TEXT(qsDatabaseRow, 1, qsDatabaseDbspace),
    QS_DATE8(qsDatabaseRow, 2, qsDatabaseCreated),
    QS_NUM(qsDatabaseRow, 3, qsDatabaseLogging),
    QS_NUM(qsDatabaseRow, 4, qsDatabaseOpenStatus),
    QS_NUM(qsDatabaseRow, 5, qsDatabaseUsers),
};

// qsTableColumns is also the name of a field, used in entry 10. There is no clash, because
// offsetof looks the name up inside qsTableRow. The creation date, column 6, is text in this table
// and not a raw date. Column 1 is tabid, the third index component, and the clamp mask 0x4 has
// just bit 2 set, which is that component's place counted from 0.
QS_TABLE_RECORDS(qsTable, qsTableRow)
static const QsColumnDescriptor qsTableColumns[] = {
    QS_TEXT(qsTableRow, 2, qsTableName),
    QS_TEXT(qsTableRow, 3, qsTableOwner),
    QS_NUM(qsTableRow, 4, qsTableType),
    QS_NUM(qsTableRow, 5, qsTableLockLevel),
    QS_TEXT(qsTableRow, 6, qsTableCreated),
    QS_TEXT(qsTableRow, 7, qsTableFirstDbspace),
    QS_NUM(qsTableRow, 8, qsTableRowSize),
    QS_NUM(qsTableRow, 9, qsTableRows),
    QS_NUM(qsTableRow, 10, qsTableColumns),
    QS_NUM(qsTableRow, 11, qsTableIndices),
    QS_NUM(qsTableRow, 12, qsTableExtents),
    QS_NUM(qsTableRow, 13, qsTablePagesAllocated),
    QS_NUM(qsTableRow, 14, qsTablePagesUsed),
    QS_NUM(qsTableRow, 15, qsTableFragments),
    QS_NUM(qsTableRow, 16, qsTableFragmentStrategy),
    QS_NUM(qsTableRow, 17, qsTableActiveFragments),
};

// The columns start at 1 because tabid is numbered in qsTableTable and only used as an index here.
// All ten are numbers. Index fields and clamp mask are the same as in qsTableTable, so an instance
// read from one table can be asked for in the other.
QS_TABLE_RECORDS(qsActiveTable, qsActiveTableRow)
static const QsColumnDescriptor qsActiveTableColumns[] = {
    QS_NUM(qsActiveTableRow, 1, qsActiveTableStatus),
    QS_NUM(qsActiveTableRow, 2, qsActiveTableIsBeingAltered),
    QS_NUM(qsActiveTableRow, 3, qsActiveTableUsers),
    QS_NUM(qsActiveTableRow, 4, qsActiveTableLockRequests),
    QS_NUM(qsActiveTableRow, 5, qsActiveTableLockWaits),
    QS_NUM(qsActiveTableRow, 6, qsActiveTableLockTimeouts),
    QS_NUM(qsActiveTableRow, 7, qsActiveTableIsamReads),
    QS_NUM(qsActiveTableRow, 8, qsActiveTableIsamWrites),
    QS_NUM(qsActiveTableRow, 9, qsActiveTableBufferReads),
    QS_NUM(qsActiveTableRow, 10, qsActiveTableBufferWrites),
};

// Column 1 is the fragment number, the last index component. The mask 0xc sets bits 2 and 3, the
// places of tabid and fragmentNumber counted from 0. Type, sizes and counters are numbers, while
// dbspace, expression and index name are text.
QS_TABLE_RECORDS(qsFragment, qsFragmentRow)
static const QsColumnDescriptor qsFragmentColumns[] = {
    QS_NUM(qsFragmentRow, 2, qsFragmentType),
    QS_TEXT(qsFragmentRow, 3, qsFragmentDbspace),
    QS_TEXT(qsFragmentRow, 4, qsFragmentExpression),
    QS_TEXT(qsFragmentRow, 5, qsFragmentIndexName),
    QS_NUM(qsFragmentRow, 6, qsFragmentExtents),
    QS_NUM(qsFragmentRow, 7, qsFragmentPagesAllocated),
    QS_NUM(qsFragmentRow, 8, qsFragmentPagesUsed),
    QS_NUM(qsFragmentRow, 9, qsFragmentIsamReads),
    QS_NUM(qsFragmentRow, 10, qsFragmentIsamWrites),
};

// This table uses both date forms: the creation date in column 4 has 11 bytes, the backup date in
// column 13 only 8. Exchanging the two macros would compile but read the wrong number of bytes.
// Column 1 is the index, dbspaceNumber, and the mask 0x2 marks its place.
QS_TABLE_RECORDS(qsDbspace, qsDbspaceRow)
static const QsColumnDescriptor qsDbspaceColumns[] = {
    QS_TEXT(qsDbspaceRow, 2, qsDbspaceName),
    QS_TEXT(qsDbspaceRow, 3, qsDbspaceOwner),
    QS_DATE11(qsDbspaceRow, 4, qsDbspaceCreated),
    QS_NUM(qsDbspaceRow, 5, qsDbspaceChunks),
    QS_NUM(qsDbspaceRow, 6, qsDbspaceType),
    QS_NUM(qsDbspaceRow, 7, qsDbspaceMirrorStatus),
    QS_NUM(qsDbspaceRow, 8, qsDbspaceRecoveryStatus),
    QS_NUM(qsDbspaceRow, 9, qsDbspaceBackupStatus),
    QS_NUM(qsDbspaceRow, 10, qsDbspaceMiscStatus),
    QS_NUM(qsDbspaceRow, 11, qsDbspacePagesAllocated),
    QS_NUM(qsDbspaceRow, 12, qsDbspacePagesUsed),
    QS_DATE8(qsDbspaceRow, 13, qsDbspaceBackupDate),
};

// Columns 13 to 15 are the mirror group. They are listed like the rest, but the descriptor gives
// them a second getter with the range 13, 15 and the flag mirrorPresent. A new mirror column must
// therefore lie next to this group and widen the range. The mirroring state, column 8, is outside
// it.
QS_TABLE_RECORDS(qsChunk, qsChunkRow)
static const QsColumnDescriptor qsChunkColumns[] = {
    QS_TEXT(qsChunkRow, 2, qsChunkFileName),
    QS_NUM(qsChunkRow, 3, qsChunkFileOffset),
    QS_NUM(qsChunkRow, 4, qsChunkPagesAllocated),
    QS_NUM(qsChunkRow, 5, qsChunkPagesUsed),
    QS_NUM(qsChunkRow, 6, qsChunkType),
    QS_NUM(qsChunkRow, 7, qsChunkStatus),
    QS_NUM(qsChunkRow, 8, qsChunkMirroring),
    QS_NUM(qsChunkRow, 9, qsChunkReads),
    QS_NUM(qsChunkRow, 10, qsChunkPageReads),
    QS_NUM(qsChunkRow, 11, qsChunkWrites),
    QS_NUM(qsChunkRow, 12, qsChunkPageWrites),
    QS_TEXT(qsChunkRow, 13, qsChunkMirrorFileName),
    QS_NUM(qsChunkRow, 14, qsChunkMirrorFileOffset),
    QS_NUM(qsChunkRow, 15, qsChunkMirrorStatus),
};

// Column 9 is the only one tied to the second getter: the descriptor gives the range as 9, 9,
// first and last alike, and fillTimePresent as the flag. The other seven columns come from the
// first getter. The log's number is the index; qsLogicalLogID in column 2 is a separate value.
QS_TABLE_RECORDS(qsLogicalLog, qsLogicalLogRow)
static const QsColumnDescriptor qsLogicalLogColumns[] = {
    QS_NUM(qsLogicalLogRow, 2, qsLogicalLogID),
    QS_TEXT(qsLogicalLogRow, 3, qsLogicalLogDbspace),
    QS_NUM(qsLogicalLogRow, 4, qsLogicalLogStatus),
    QS_NUM(qsLogicalLogRow, 5, qsLogicalLogContainsLastCheckpoint),
    QS_NUM(qsLogicalLogRow, 6, qsLogicalLogIsTemporary),
    QS_NUM(qsLogicalLogRow, 7, qsLogicalLogPagesAllocated),
    QS_NUM(qsLogicalLogRow, 8, qsLogicalLogPagesUsed),
    QS_DATE11(qsLogicalLogRow, 9, qsLogicalLogFillTime),
};

// One row per application, so all seven numbers from 1 on are served columns. No second getter is
// named; the log's dbspace is the single text column, and the remaining six are numbers.
QS_TABLE_RECORDS(qsPhysicalLog, qsPhysicalLogRow)
static const QsColumnDescriptor qsPhysicalLogColumns[] = {
    QS_TEXT(qsPhysicalLogRow, 1, qsPhysicalLogDbspace),
    QS_NUM(qsPhysicalLogRow, 2, qsPhysicalLogBufferSize),
    QS_NUM(qsPhysicalLogRow, 3, qsPhysicalLogBufferUsed),
    QS_NUM(qsPhysicalLogRow, 4, qsPhysicalLogPageWrites),
    QS_NUM(qsPhysicalLogRow, 5, qsPhysicalLogWrites),
    QS_NUM(qsPhysicalLogRow, 6, qsPhysicalLogPagesAllocated),
    QS_NUM(qsPhysicalLogRow, 7, qsPhysicalLogPagesUsed),
};

// With 30 entries, numbers 2 to 31, this is the longest list after the server's. Column 1 is the
// session id, which is the index. The text columns are user name, program version, database and
// SQL statement; the SQL error codes are numbers.
QS_TABLE_RECORDS(qsSession, qsSessionRow)
static const QsColumnDescriptor qsSessionColumns[] = {
    QS_TEXT(qsSessionRow, 2, qsSessionUserName),
    QS_TEXT(qsSessionRow, 3, qsSessionUserProgramVersion),
    QS_NUM(qsSessionRow, 4, qsSessionUserProcessId),
    QS_NUM(qsSessionRow, 5, qsSessionUserTime),
    QS_NUM(qsSessionRow, 6, qsSessionState),
    QS_TEXT(qsSessionRow, 7, qsSessionDatabase),
    QS_NUM(qsSessionRow, 8, qsSessionCurrentMemory),
    QS_NUM(qsSessionRow, 9, qsSessionThreads),
    QS_NUM(qsSessionRow, 10, qsSessionLockRequests),
    QS_NUM(qsSessionRow, 11, qsSessionLocksHeld),
    QS_NUM(qsSessionRow, 12, qsSessionLockWaits),
    QS_NUM(qsSessionRow, 13, qsSessionLockTimeouts),
    QS_NUM(qsSessionRow, 14, qsSessionLogRecords),
    QS_NUM(qsSessionRow, 15, qsSessionIsamReads),
    QS_NUM(qsSessionRow, 16, qsSessionIsamWrites),
    QS_NUM(qsSessionRow, 17, qsSessionPageReads),
    QS_NUM(qsSessionRow, 18, qsSessionPageWrites),
    QS_NUM(qsSessionRow, 19, qsSessionLongTxs),
    QS_NUM(qsSessionRow, 20, qsSessionLogSpace),
    QS_NUM(qsSessionRow, 21, qsSessionHighwaterLogSpace),
    QS_TEXT(qsSessionRow, 22, qsSessionSqlStatement),
    QS_NUM(qsSessionRow, 23, qsSessionSqlIsolation),
    QS_NUM(qsSessionRow, 24, qsSessionSqlLockWaitMode),
    QS_NUM(qsSessionRow, 25, qsSessionSqlEstimatedCost),
    QS_NUM(qsSessionRow, 26, qsSessionSqlEstimatedRows),
    QS_NUM(qsSessionRow, 27, qsSessionSqlError),
    QS_NUM(qsSessionRow, 28, qsSessionSqlIsamError),
    QS_NUM(qsSessionRow, 29, qsSessionTransactionStatus),
    QS_NUM(qsSessionRow, 30, qsSessionTransactionBeginLog),
    QS_NUM(qsSessionRow, 31, qsSessionTransactionLastLog),
};

// The first index component after applIndex is sessionId, which qsSessionTable numbers; the lock's
// own number takes column 1, so the list starts at 2. The mask 0x6 covers the places of both
// sessionId and lockNumber. The grant time, column 8, is a plain number and not a date field.
QS_TABLE_RECORDS(qsLock, qsLockRow)
static const QsColumnDescriptor qsLockColumns[] = {
    QS_TEXT(qsLockRow, 2, qsLockDatabaseName),
    QS_TEXT(qsLockRow, 3, qsLockTableName),
    QS_NUM(qsLockRow, 4, qsLockType),
    QS_NUM(qsLockRow, 5, qsLockGranularity),
    QS_NUM(qsLockRow, 6, qsLockRowId),
    QS_NUM(qsLockRow, 7, qsLockWaiters),
    QS_NUM(qsLockRow, 8, qsLockGrantTime),
};

// The list starts at 3, since two of the table's own numbers, actionId and objectId, are index
// components. The time stamp is a date of 8 raw bytes. Mask 0x6 has the bits of both components
// set, and all three indexes start from 1.
QS_TABLE_RECORDS(qsBar, qsBarRow)
static const QsColumnDescriptor qsBarColumns[] = {
    QS_TEXT(qsBarRow, 3, qsBarObjectName),
    QS_NUM(qsBarRow, 4, qsBarObjectType),
    QS_NUM(qsBarRow, 5, qsBarBackupLevel),
    QS_NUM(qsBarRow, 6, qsBarActionStatus),
    QS_DATE8(qsBarRow, 7, qsBarTimeStamp),
};

// All four columns are text, and column 1 is the index, held in the row field number. The
// descriptor lists applIndex first and that field second, which is the order of the instance.
QS_TABLE_RECORDS(qsSqlHost, qsSqlHostRow)
static const QsColumnDescriptor qsSqlHostColumns[] = {
    QS_TEXT(qsSqlHostRow, 2, qsSqlHostName),
    QS_TEXT(qsSqlHostRow, 3, qsSqlHostNetType),
    QS_TEXT(qsSqlHostRow, 4, qsSqlHostServerName),
    QS_TEXT(qsSqlHostRow, 5, qsSqlHostServiceName),
};

// As with qsTableColumns, qsSnmpColumns names both this list and a field of the row, column 10;
// offsetof keeps them apart. The descriptor starts applIndex at QS_VENDOR_ENTERPRISE_ARC * 1000
// instead of 0 or 1, so a walk that gives no instance begins at that value, with tableType at 1.
// The OID in column 3 is text in the row and served as an identifier.
QS_TABLE_RECORDS(qsSnmp, qsSnmpRow)
static const QsColumnDescriptor qsSnmpColumns[] = {
    QS_TEXT(qsSnmpRow, 2, qsSnmpName),
    QS_OIDTEXT(qsSnmpRow, 3, qsSnmpOID),
    QS_NUM(qsSnmpRow, 4, qsSnmpRefreshType),
    QS_NUM(qsSnmpRow, 5, qsSnmpRefreshInterval),
    QS_NUM(qsSnmpRow, 6, qsSnmpNextRefresh),
    QS_NUM(qsSnmpRow, 7, qsSnmpRefreshes),
    QS_NUM(qsSnmpRow, 8, qsSnmpHoldInterval),
    QS_NUM(qsSnmpRow, 9, qsSnmpRows),
    QS_NUM(qsSnmpRow, 10, qsSnmpColumns),
    QS_NUM(qsSnmpRow, 11, qsSnmpRetries),
    QS_NUM(qsSnmpRow, 12, qsSnmpFailures),
};

/* ---- The descriptors, in serving order ----
** Each: entry name; index count, kinds, start values, clamp mask; getter,
** row record, row size, index field offsets, string index size; second getter with its flag
** and columns; column list; log texts (entering, leaving, exit, no data,
** invalid length, index size, index-reading failure per component). */
extern "C" const QsTableDescriptor qsTableDescriptors[QS_TD_COUNT] = {
    /* applTable */
    {"applEntry",
     1, {QS_INDEX_INTEGER}, {1}, 0x0,
     qsGetApplRowAt, &applRecord, sizeof(applRow), {offsetof(applRow, applIndex)}, 0,
     nullptr, 0, 0, 0,
     applColumns, QS_COUNT_OF(applColumns), &applValues,
     "Entering Mibfunction for applEntry Table.\n",
     "Leaving applEntry_read_func.\n", "Exit applEntry_read_func.\n",
     "applEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"applEntry : Cannot get instance(1) from OID.\n"}},
    /* assocTable */
    {"assocEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1}, 0x0,
     nullptr, nullptr, 0, {}, 0,
     nullptr, 0, 0, 0,
     nullptr, 0, nullptr,
     "Entering Mibfunction for assocEntry Table.\n",
     "Leaving assocEntry_read_func.\n", "Exit assocEntry_read_func.\n",
     "assocEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"assocEntry : Cannot get Instance(1) from OID.\n", "assocEntry : Cannot get Instance(2) from OID.\n"}},
    /* rdbmsDbTable */
    {"rdbmsDbEntry",
     1, {QS_INDEX_INTEGER}, {1}, 0x0,
     qsGetRdbmsDbRowAt, &rdbmsDbRecord, sizeof(rdbmsDbRow), {offsetof(rdbmsDbRow, rdbmsDbIndex)}, 0,
     nullptr, 0, 0, 0,
     rdbmsDbColumns, QS_COUNT_OF(rdbmsDbColumns), &rdbmsDbValues,
     "Entering Mibfunction for rdbmsDbEntry Table.\n",
     "Leaving rdbmsDbEntry_read_func.\n", "Exit rdbmsDbEntry_read_func.\n",
     "rdbmsDbEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"rdbmsDbEntry : Cannot get Instance(1) from OID.\n"}},
    /* rdbmsDbInfoTable */
    {"rdbmsDbInfoEntry",
     1, {QS_INDEX_INTEGER}, {1}, 0x0,
     qsGetRdbmsDbInfoRowAt, &rdbmsDbInfoRecord, sizeof(rdbmsDbInfoRow), {offsetof(rdbmsDbInfoRow, rdbmsDbIndex)}, 0,
     nullptr, 0, 0, 0,
     rdbmsDbInfoColumns, QS_COUNT_OF(rdbmsDbInfoColumns), &rdbmsDbInfoValues,
     "Entering Mibfunction for rdbmsDbInfoEntry Table.\n",
     "Leaving rdbmsDbInfoEntry_read_func.\n", "Exit rdbmsDbInfoEntry_read_func.\n",
     "rdbmsDbInfoEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"rdbmsDbInfoEntry : Cannot get Instance(1) from OID.\n"}},
    /* rdbmsDbParamTable */
    {"rdbmsDbParamEntry",
     3, {QS_INDEX_INTEGER, QS_INDEX_STRING, QS_INDEX_INTEGER}, {0, 0, 0}, 0x0,
     nullptr, nullptr, 0, {}, 0,
     nullptr, 0, 0, 0,
     nullptr, 0, nullptr,
     "Entering Mibfunction for rdbmsDbParamEntry Table.\n",
     "Leaving rdbmsDbParamEntry_read_func.\n", "Exit rdbmsDbParamEntry_read_func.\n",
     "rdbmsDbParamEntry_read : No data returned for request.\n",
     "Invalid instance request with PDU request.\n", "rdbmsDbParamEntry : Index size too big.\n",
     {"rdbmsDbParamEntry : Cannot get instance(1) from OID.\n", "rdbmsDbParamEntry : Cannot oet instance(2) from OID.\n", "rdbmsDbParamEntry : Cannot get instance(3) from OID.\n"}},
    /* rdbmsDbLimitedResourceTable */
    {"rdbmsDbLimitedResourceEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_STRING}, {0, 0}, 0x0,
     nullptr, nullptr, 0, {}, 0,
     nullptr, 0, 0, 0,
     nullptr, 0, nullptr,
     "Entering Mibfunction for rdbmsDbLimitedResourceEntry Table.\n",
     "Leaving rdbmsDbLimitedResourceEntry_read_func.\n", "Exit rdbmsDbLimitedResourceEntry_read_func.\n",
     "rdbmsDbLimitedResource_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, "rdbmsDbLimitedResource : Index size too big.\n",
     {"rdbmsDbLimitedResource : Cannot get instance(1) from OID.\n", "rdbmsDbLimitedResource : Cannot get instance(2) from OID.\n"}},
    /* rdbmsSrvTable */
    {"rdbmsSrvEntry",
     1, {QS_INDEX_INTEGER}, {1}, 0x0,
     qsGetRdbmsSrvRowAt, &rdbmsSrvRecord, sizeof(rdbmsSrvRow), {offsetof(rdbmsSrvRow, applIndex)}, 0,
     nullptr, 0, 0, 0,
     rdbmsSrvColumns, QS_COUNT_OF(rdbmsSrvColumns), &rdbmsSrvValues,
     "Entering Mibfunction for rdbmsSrvEntry Table.\n",
     "Leaving rdbmsSrvEntry_read_func.\n", "Exit rdbmsSrvEntry_read_func.\n",
     "rdbmsSrvEntry : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"rdbmsSrvEntry : Cannot get instance(1) from OID.\n"}},
    /* rdbmsSrvInfoTable */
    {"rdbmsSrvInfoEntry",
     1, {QS_INDEX_INTEGER}, {1}, 0x0,
     qsGetRdbmsSrvInfoRowAt, &rdbmsSrvInfoRecord, sizeof(rdbmsSrvInfoRow), {offsetof(rdbmsSrvInfoRow, applIndex)}, 0,
     nullptr, 0, 0, 0,
     rdbmsSrvInfoColumns, QS_COUNT_OF(rdbmsSrvInfoColumns), &rdbmsSrvInfoValues,
     "Entering Mibfunction for rdbmsSrvInfoEntry Table.\n",
     "Leaving rdbmsSrvInfoEntry_read_func.\n", "Exit rdbmsSrvInfoEntry_read_func.\n",
     "rdbmsSrvInfoEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"rdbmsSrvInfoEntry : Cannot get instance(1) from OID.\n"}},
    /* rdbmsSrvParamTable */
    {"rdbmsSrvParamEntry",
     3, {QS_INDEX_INTEGER, QS_INDEX_STRING, QS_INDEX_INTEGER}, {0, 0, 0}, 0x0,
     qsGetRdbmsSrvParamRowAt, &rdbmsSrvParamRecord, sizeof(rdbmsSrvParamRow), {offsetof(rdbmsSrvParamRow, applIndex), offsetof(rdbmsSrvParamRow, rdbmsSrvParamName), offsetof(rdbmsSrvParamRow, rdbmsSrvParamSubIndex)}, QS_FIELD_SIZE(rdbmsSrvParamRow, rdbmsSrvParamName),
     nullptr, 0, 0, 0,
     rdbmsSrvParamColumns, QS_COUNT_OF(rdbmsSrvParamColumns), &rdbmsSrvParamValues,
     "Entering Mibfunction for rdbmsSrvParamEntry Table.\n",
     "Leaving rdbmsSrvParamEntry_read_func.\n", "Exit rdbmsSrvParamEntry_read_func.\n",
     "rdbmsSrvParamEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, "rdbmsSrvParamEntry : Index size too big.\n",
     {"rdbmsSrvParamEntry : Cannot get instance(1) from OID.\n", "rdbmsSrvParamEntry : Cannot get instance(2) from OID.\n", "rdbmsSrvParamEntry : Cannot get instance(3) from OID.\n"}},
    /* rdbmsSrvLimitedResourceTable */
    {"rdbmsSrvLimitedResourceEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_STRING}, {0, 0}, 0x0,
     qsGetSrvLimitedResourceRowAt, &rdbmsSrvLimitedResourceRecord, sizeof(rdbmsSrvLimitedResourceRow), {offsetof(rdbmsSrvLimitedResourceRow, applIndex), offsetof(rdbmsSrvLimitedResourceRow, rdbmsSrvLimitedResourceName)}, QS_FIELD_SIZE(rdbmsSrvLimitedResourceRow, rdbmsSrvLimitedResourceName),
     nullptr, 0, 0, 0,
     rdbmsSrvLimitedResourceColumns, QS_COUNT_OF(rdbmsSrvLimitedResourceColumns), &rdbmsSrvLimitedResourceValues,
     "Entering Mibfunction for rdbmsSrvLimitedResourceEntry Table.\n",
     "Leaving rdbmsSrvLimitedResourceEntry_read_func.\n", "Exit rdbmsSrvLimitedResourceEntry_read_func.\n",
     "rdbmsSrvLimitedResourceEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, "rdbmsSrvLimitedResourceEntry : Index size too big.\n",
     {"rdbmsSrvLimitedResourceEntry : Cannot make instance(1) from OID.\n", "rdbmsSrvLimitedResourceEntry : Cannot make instance(2) from OID.\n"}},
    /* rdbmsRelTable */
    {"rdbmsRelEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {0, 0}, 0x0,
     qsGetRdbmsRelRowAt, &rdbmsRelRecord, sizeof(rdbmsRelRow), {offsetof(rdbmsRelRow, rdbmsDbIndex), offsetof(rdbmsRelRow, applIndex)}, 0,
     nullptr, 0, 0, 0,
     rdbmsRelColumns, QS_COUNT_OF(rdbmsRelColumns), &rdbmsRelValues,
     "Entering Mibfunction for rdbmsRelEntry Table.\n",
     "Leaving rdbmsRelEntry_read_func.\n", "Exit rdbmsRelEntry_read_func.\n",
     "rdbmsRelEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"rdbmsRelEntry : Cannot make instance(1) from OID.\n", "rdbmsRelEntry : Cannot make instance(2) from OID.\n"}},
    /* qsServerTable */
    {"qsServerEntry",
     1, {QS_INDEX_INTEGER}, {1}, 0x0,
     qsGetServerRowAt, &qsServerRecord, sizeof(qsServerRow), {offsetof(qsServerRow, applIndex)}, 0,
     nullptr, 0, 0, 0,
     qsServerColumns, QS_COUNT_OF(qsServerColumns), &qsServerValues,
     "Entering Mibfunction for qsServerEntry Table.\n",
     "Leaving qsServerEntry_read_func.\n", "Exit qsServerEntry_read_func.\n",
     "qsServerEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsServerEntry : Cannot make instance(1) from OID.\n"}},
    /* qsDatabaseTable */
    {"qsDatabaseEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1}, 0x0,
     qsGetDatabaseRowAt, &qsDatabaseRecord, sizeof(qsDatabaseRow), {offsetof(qsDatabaseRow, applIndex), offsetof(qsDatabaseRow, rdbmsDbIndex)}, 0,
     nullptr, 0, 0, 0,
     qsDatabaseColumns, QS_COUNT_OF(qsDatabaseColumns), &qsDatabaseValues,
     "Entering Mibfunction for qsDatabaseEntry Table.\n",
     "Leaving qsDatabaseEntry_read_func.\n", "Exit qsDatabaseEntry_read_func.\n",
     "qsDatabaseEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsDatabaseEntry : Cannot make instance(1) from OID.\n", "qsDatabaseEntry : Cannot make instance(2) from OID.\n"}},
    /* qsTableTable */
    {"qsTableEntry",
     3, {QS_INDEX_INTEGER, QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1, 1}, 0x4,
     qsGetTableRowAt, &qsTableRecord, sizeof(qsTableRow), {offsetof(qsTableRow, applIndex), offsetof(qsTableRow, rdbmsDbIndex), offsetof(qsTableRow, tabid)}, 0,
     nullptr, 0, 0, 0,
     qsTableColumns, QS_COUNT_OF(qsTableColumns), &qsTableValues,
     "Entering Mibfunction for qsTableEntry Table.\n",
     "Leaving qsTableEntry_read_func.\n", "Exit qsTableEntry_read_func.\n",
     "qsTableEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsTableEntry : Cannot make instance(1) from OID.\n", "qsTableEntry : Cannot make instance(2) from OID.\n", "qsTableEntry : Cannot make instance(3) from OID.\n"}},
    /* qsActiveTableTable */
    {"qsActiveTableEntry",
     3, {QS_INDEX_INTEGER, QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1, 1}, 0x4,
     qsGetActiveTableRowAt, &qsActiveTableRecord, sizeof(qsActiveTableRow), {offsetof(qsActiveTableRow, applIndex), offsetof(qsActiveTableRow, rdbmsDbIndex), offsetof(qsActiveTableRow, tabid)}, 0,
     nullptr, 0, 0, 0,
     qsActiveTableColumns, QS_COUNT_OF(qsActiveTableColumns), &qsActiveTableValues,
     "Entering Mibfunction for qsActiveTableEntry Table.\n",
     "Leaving qsActiveTableEntry_read_func.\n", "Exit qsActiveTableEntry_read_func.\n",
     "qsActiveTableEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsActiveTableEntry : Cannot make instance(1) from OID.\n", "qsActiveTableEntry : Cannot make instance(2) from OID.\n", "qsActiveTableEntry : Cannot make instance(3) from OID.\n"}},
    /* qsFragmentTable */
    {"qsFragmentEntry",
     4, {QS_INDEX_INTEGER, QS_INDEX_INTEGER, QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1, 1, 1}, 0xc,
     qsGetFragmentRowAt, &qsFragmentRecord, sizeof(qsFragmentRow), {offsetof(qsFragmentRow, applIndex), offsetof(qsFragmentRow, rdbmsDbIndex), offsetof(qsFragmentRow, tabid), offsetof(qsFragmentRow, fragmentNumber)}, 0,
     nullptr, 0, 0, 0,
     qsFragmentColumns, QS_COUNT_OF(qsFragmentColumns), &qsFragmentValues,
     "Entering Mibfunction for qsFragmentEntry Table.\n",
     "Leaving qsFragmentEntry_read_func.\n", "Exit qsFragmentEntry_read_func.\n",
     "qsFragmentEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsFragmentEntry : Cannot make instance(1) from OID.\n", "qsFragmentEntry : Cannot make instance(2) from OID.\n", "qsFragmentEntry : Cannot make instance(3) from OID.\n", "qsFragmentEntry : Cannot make instance(4) from OID.\n"}},
    /* qsDbspaceTable */
    {"qsDbspaceEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1}, 0x2,
     qsGetDbspaceRowAt, &qsDbspaceRecord, sizeof(qsDbspaceRow), {offsetof(qsDbspaceRow, applIndex), offsetof(qsDbspaceRow, dbspaceNumber)}, 0,
     nullptr, 0, 0, 0,
     qsDbspaceColumns, QS_COUNT_OF(qsDbspaceColumns), &qsDbspaceValues,
     "Entering Mibfunction for qsDbspaceEntry Table.\n",
     "Leaving qsDbspaceEntry_read_func.\n", "Exit qsDbspaceEntry_read_func.\n",
     "qsDbspaceEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsDbspaceEntry : Cannot make instance(1) from OID.\n", "qsDbspaceEntry : Cannot make instance(2) from OID.\n"}},
    /* qsChunkTable */
    {"qsChunkEntry",
     3, {QS_INDEX_INTEGER, QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1, 1}, 0x6,
     qsGetChunkRowAt, &qsChunkRecord, sizeof(qsChunkRow), {offsetof(qsChunkRow, applIndex), offsetof(qsChunkRow, dbspaceNumber), offsetof(qsChunkRow, chunkNumber)}, 0,
     qsGetChunkMirrorInfoRowAt, offsetof(qsChunkRow, mirrorPresent), 13, 15,
     qsChunkColumns, QS_COUNT_OF(qsChunkColumns), &qsChunkValues,
     "Entering Mibfunction for qsChunkEntry Table.\n",
     "Leaving qsChunkEntry_read_func.\n", "Exit qsChunkEntry_read_func.\n",
     "qsChunkEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsChunkEntry : Cannot make instance(1) from OID.\n", "qsChunkEntry : Cannot make instance(2) from OID.\n", "qsChunkEntry : Cannot make instance(3) from OID.\n"}},
    /* qsLogicalLogTable */
    {"qsLogicalLogEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1}, 0x2,
     qsGetLogicalLogRowAt, &qsLogicalLogRecord, sizeof(qsLogicalLogRow), {offsetof(qsLogicalLogRow, applIndex), offsetof(qsLogicalLogRow, logNumber)}, 0,
     qsGetLogicalLogFillTimeAt, offsetof(qsLogicalLogRow, fillTimePresent), 9, 9,
     qsLogicalLogColumns, QS_COUNT_OF(qsLogicalLogColumns), &qsLogicalLogValues,
     "Entering Mibfunction for qsLogicalLogEntry Table.\n",
     "Leaving qsLogicalLogEntry_read_func.\n", "Exit qsLogicalLogEntry_read_func.\n",
     "qsLogicalLogEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsLogicalLogEntry : Cannot make instance(1) from OID.\n", "qsLogicalLogEntry : Cannot make instance(2) from OID.\n"}},
    /* qsPhysicalLogTable */
    {"qsPhysicalLogEntry",
     1, {QS_INDEX_INTEGER}, {1}, 0x0,
     qsGetPhysicalLogRowAt, &qsPhysicalLogRecord, sizeof(qsPhysicalLogRow), {offsetof(qsPhysicalLogRow, applIndex)}, 0,
     nullptr, 0, 0, 0,
     qsPhysicalLogColumns, QS_COUNT_OF(qsPhysicalLogColumns), &qsPhysicalLogValues,
     "Entering Mibfunction for qsPhysicalLogEntry Table.\n",
     "Leaving qsPhysicalLogEntry_read_func.\n", "Exit qsPhysicalLogEntry_read_func.\n",
     "qsPhysicalLogEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsPhysicalLogEntry : Cannot make instance(1) from OID.\n"}},
    /* qsSessionTable */
    {"qsSessionEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1}, 0x2,
     qsGetSessionRowAt, &qsSessionRecord, sizeof(qsSessionRow), {offsetof(qsSessionRow, applIndex), offsetof(qsSessionRow, sessionId)}, 0,
     nullptr, 0, 0, 0,
     qsSessionColumns, QS_COUNT_OF(qsSessionColumns), &qsSessionValues,
     "Entering Mibfunction for qsSessionEntry Table.\n",
     "Leaving qsSessionEntry_read_func.\n", "Exit qsSessionEntry_read_func.\n",
     "qsSessionEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsSessionEntry : Cannot make instance(1) from OID.\n", "qsSessionEntry : Cannot make instance(2) from OID.\n"}},
    /* qsLockTable */
    {"qsLockEntry",
     3, {QS_INDEX_INTEGER, QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1, 1}, 0x6,
     qsGetLockRowAt, &qsLockRecord, sizeof(qsLockRow), {offsetof(qsLockRow, applIndex), offsetof(qsLockRow, sessionId), offsetof(qsLockRow, lockNumber)}, 0,
     nullptr, 0, 0, 0,
     qsLockColumns, QS_COUNT_OF(qsLockColumns), &qsLockValues,
     "Entering Mibfunction for qsLockEntry Table.\n",
     "Leaving qsLockEntry_read_func.\n", "Exit qsLockEntry_read_func.\n",
     "qsLocakEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsLocakEntry : Cannot make instance(1) from OID.\n", "qsLocakEntry : Cannot make instance(2) from OID.\n", "qsLocakEntry : Cannot make instance(3) from OID.\n"}},
    /* qsBarTable */
    {"qsBarEntry",
     3, {QS_INDEX_INTEGER, QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1, 1}, 0x6,
     qsGetBarRowAt, &qsBarRecord, sizeof(qsBarRow), {offsetof(qsBarRow, applIndex), offsetof(qsBarRow, actionId), offsetof(qsBarRow, objectId)}, 0,
     nullptr, 0, 0, 0,
     qsBarColumns, QS_COUNT_OF(qsBarColumns), &qsBarValues,
     "Entering Mibfunction for qsBarEntry Table.\n",
     "Leaving qsBarEntry_read_func.\n", "Exit qsBarEntry_read_func.\n",
     "qsBarEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsBarEntry : Cannot make instance(1) from OID.\n", "qsBarEntry : Cannot make instance(2) from OID.\n", "qsBarEntry : Cannot make instance(3) from OID.\n"}},
    /* qsSqlHostTable */
    {"qsSqlHostEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {1, 1}, 0x2,
     qsGetSqlHostRowAt, &qsSqlHostRecord, sizeof(qsSqlHostRow), {offsetof(qsSqlHostRow, applIndex), offsetof(qsSqlHostRow, number)}, 0,
     nullptr, 0, 0, 0,
     qsSqlHostColumns, QS_COUNT_OF(qsSqlHostColumns), &qsSqlHostValues,
     "Entering Mibfunction for qsSqlHostEntry Table.\n",
     "Leaving qsSqlHostEntry_read_func.\n", "Exit qsSqlHostEntry_read_func.\n",
     "qsSqlHostEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsSqlHostEntry : Cannot make instance(1) from OID.\n", "qsSqlHostEntry : Cannot make instance(2) from OID.\n"}},
    /* qsSnmpTable */
    {"qsSnmpEntry",
     2, {QS_INDEX_INTEGER, QS_INDEX_INTEGER}, {QS_VENDOR_ENTERPRISE_ARC * 1000, 1}, 0x2,
     qsGetSnmpRowAt, &qsSnmpRecord, sizeof(qsSnmpRow), {offsetof(qsSnmpRow, applIndex), offsetof(qsSnmpRow, tableType)}, 0,
     nullptr, 0, 0, 0,
     qsSnmpColumns, QS_COUNT_OF(qsSnmpColumns), &qsSnmpValues,
     "Entering Mibfunction for qsSnmpEntry Table.\n",
     "Leaving qsSNmpEntyry_read_func.\n", "Exit qsSNmpEntyry_read_func.\n",
     "qsSnmpEntry_read : No data returned for request.\n",
     QS_INVALID_LENGTH_LINE, nullptr,
     {"qsSnmpEntry : Cannot make instance(1) from OID.\n", "qsSnmpEntry : Cannot make instance(2) from OID.\n"}},
};

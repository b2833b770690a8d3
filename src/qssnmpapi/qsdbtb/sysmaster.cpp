// sysmaster through the SQL access layer: opening it (reporting each change
// between success and failure once), the server's list of databases and the
// partition headers.
#include <stdio.h>
#include <string.h>

#include <string>

#include "qssnmpapi/catalog_report.h"
#include "qssnmpapi/qsdbtb/qsdbtb_internal.h"
#include "qssnmpapi/qstrace.h"

// Rows travel from a cursor or a single select into static bind areas, and from there into
// whichever output pointers the caller gave. A walk is esqlOpenForDatabases, then
// esqlGetNextDatabase until it returns 0; that last call also closes the cursor and the database.
// The cursor name and bind areas are shared, so two walks must not overlap. The flag on this line
// starts at 1 so that a failure of the very first open is reported.
static int sysmasterWasOpen = 1;
// The last database cursor ended at the end of its rows, not on a failure.
static int databaseListComplete = 0;

// Bind areas of S2 and S3.
static char dbName[QS_ESQL_NAME_SIZE];
static char dbOwner[QS_ESQL_NAME_SIZE];
static int32_t dbPartnum, dbFlags, dbCreated, dbRowid;
static int32_t ptPartnum, ptExtents, ptAllocated, ptUsed;

// On 1 sysmaster is the current database and stays open until the caller closes it. When DATABASE
// fails the server connection is dropped too.
extern "C" int esqlOpenSysmaster(const char* serverName) {
  qsTrace(LOG_DEBUG, "Enter esqlOpenSysmaster[%s].\n", serverName != nullptr ? serverName : "");
  if (!esqlConnectToServer(serverName)) return 0;
  qsSqlDatabase("sysmaster");
  if (qsSqlca.sqlcode != QS_SQL_OK) {
    // Outcomes fail, fail, ok, ok log one error, nothing, one Ok line and nothing.
    if (sysmasterWasOpen) {
      // Reported before the disconnect, because the check reads the shared communication area.
      esqlCheckError("esqlOpenSysmaster database sysmaster");
      sysmasterWasOpen = 0;
    }
    esqlDisconnectServer();
    qsTrace(LOG_DEBUG, "Leave esqlOpenSysmaster - Nok.\n");
    return 0;
  }
  if (!sysmasterWasOpen) {
    qsTrace(LOG_MAJOR, "esqlOpenSysmaster - Database sysmaster Ok.\n");
    sysmasterWasOpen = 1;
  }
  esqlSetIsolation("esqlOpenSysmaster Set Isolation");
  qsTrace(LOG_DEBUG, "Leave esqlOpenSysmaster - Ok.\n");
  return 1;
}

extern "C" void esqlCloseCurrent(void) {
  qsSqlCommitWork();
  qsSqlCloseDatabase();
  esqlCheckError("esqlCloseCurrent Database");
}

extern "C" int esqlOpenForDatabases(const char* serverName) {
  qsTrace(LOG_DEBUG, "Enter esqlOpenForDatabases[%s].\n", serverName != nullptr ? serverName : "");
  // Cleared before the open, so a failed open cannot leave the 1 of an earlier walk standing.
  databaseListComplete = 0;
  if (!esqlOpenSysmaster(serverName)) return 0;
  // The areas are static because later fetches fill them after this function has returned. The
  // order of the entries must follow the columns of S2.
  const QsSqlHostVar outputs[] = {
      {QS_SQL_STRING, dbName, sizeof dbName}, {QS_SQL_STRING, dbOwner, sizeof dbOwner},
      {QS_SQL_INT32, &dbPartnum, 0},          {QS_SQL_INT32, &dbFlags, 0},
      {QS_SQL_INT32, &dbCreated, 0},          {QS_SQL_INT32, &dbRowid, 0},
  };
  if (!esqlDeclareAndOpen("dbsyscursor", esqlTextDatabases, nullptr, 0, outputs, 6,
                          "esqlOpenForDatabases Declare Cursor", "esqlOpenForDatabases Open Cursor", nullptr,
                          "esqlOpenForDatabases close database"))
    return 0;
  qsTrace(LOG_DEBUG, "Leave esqlOpenForDatabases - Ok.\n");
  return 1;
}

// Null output pointers are skipped. The loop tests firstCut for 1, the position of dbName in the
// outputs; a cut owner would be 2 and its row is kept.
extern "C" int esqlGetNextDatabase(char* name, char* owner, int32_t* partnum, int32_t* flags, int32_t* created,
                                   int32_t* rowid) {
  // A name longer than the host variable arrives cut: opened by the cut
  // name it would be another database, or none. Such a database is passed
  // over (a cut owner is only shown cut).
  while (esqlFetchReadable("dbsyscursor", "esqlGetNextDatabase Fetch Cursor") == QS_SQL_OK &&
         qsSqlca.firstCut == 1) {
    std::string key = std::string("long name ") + dbName;
    if (qsCatalogReportIsNew(key.c_str()))
      qsTrace(LOG_MAJOR, "esqlGetNextDatabase - The database %s... is passed over: its name is longer than %d characters.\n",
              dbName, QS_ESQL_NAME_SIZE - 1);
  }
  // Taken before the closing calls below replace the SQLCODE: 100 gives 1, while a row or a
  // failure gives 0.
  databaseListComplete = qsSqlca.sqlcode == QS_SQL_NOT_FOUND;
  if (qsSqlca.sqlcode == QS_SQL_OK) {
    if (name != nullptr) snprintf(name, QS_ESQL_NAME_SIZE, "%s", dbName);
    if (owner != nullptr) snprintf(owner, QS_ESQL_NAME_SIZE, "%s", dbOwner);
    if (partnum != nullptr) *partnum = dbPartnum;
    if (flags != nullptr) *flags = dbFlags;
    if (created != nullptr) *created = dbCreated;
    if (rowid != nullptr) *rowid = dbRowid;
    return 1;
  }
  if (qsSqlca.sqlcode != QS_SQL_NOT_FOUND) esqlCheckError("esqlGetNextDatabase Fetch Cursor");
  qsSqlClose("dbsyscursor");
  esqlCheckError("esqlGetNextDatabase Close Cursor");
  qsSqlFree("dbsyscursor");
  esqlCheckError("esqlGetNextDatabase free Cursor");
  qsSqlCloseDatabase();
  esqlCheckError("esqlGetNextDatabase Close database");
  return 0;
}

// Meaningful once esqlGetNextDatabase has returned 0: it tells a whole list from one cut short by
// a failure.
extern "C" int esqlDatabaseListComplete(void) { return databaseListComplete; }

// Opens no database itself, so the caller must have the right one current. On 0 the outputs are
// left untouched.
extern "C" int qsGetTablePartition(int32_t partnum, int32_t* extents, int32_t* pagesAllocated, int32_t* pagesUsed) {
  ptPartnum = partnum;
  const QsSqlHostVar inputs[] = {{QS_SQL_INT32, &ptPartnum, 0}};
  const QsSqlHostVar outputs[] = {
      {QS_SQL_INT32, &ptExtents, 0}, {QS_SQL_INT32, &ptAllocated, 0}, {QS_SQL_INT32, &ptUsed, 0}};
  qsSqlSelect(esqlTextPartition, inputs, 1, outputs, 3);
  if (!esqlCheckError("qsGetTablePartition Select")) return 0;
  if (extents != nullptr) *extents = ptExtents;
  if (pagesAllocated != nullptr) *pagesAllocated = ptAllocated;
  if (pagesUsed != nullptr) *pagesUsed = ptUsed;
  return 1;
}

// A user database through the SQL access layer: its systables rows and the
// fragments of one of its tables.
#include <stdio.h>
#include <string.h>

#include "qssnmpapi/qsdbtb/qsdbtb_internal.h"
#include "qssnmpapi/qstrace.h"

// Two walks read a user database: its tables through tbcursor, and the fragments of one tabid
// through frcursor. Each open makes the named database current, sets the isolation and binds
// static areas; each get call fetches one row and copies it out. A get call that obtains no row
// closes the cursor and the database itself, while a table walk stopped early needs
// esqlCloseDbTables. The record on this line is the copy handed to callers, overwritten by the
// next row.
static SystablesRow systablesRow;

// Bind areas of S4 and S5. A "character" is one byte and a NUL: the byte
// comes from the catalog, the NUL stays.
static SystablesRow tb;
static int32_t frTabid;
static char frFragtype, frStrategy;
static char frIndexName[QS_ESQL_DBSPACE_SIZE];
static char frDbspace[QS_ESQL_DBSPACE_SIZE];
static int32_t frPartn, frEvalpos;
// Null data with size -1 is the state without a text, set again before each fetch.
static QsSqlText frExpression = {nullptr, -1};

// DATABASE name, with the database name as a plain string; reported with
// tag. 1 when it is the current database.
static int esqlOpenUserDatabase(const char* serverName, const char* databaseName, const char* tag) {
  if (!esqlConnectToServer(serverName)) return 0;
  qsSqlDatabase(databaseName != nullptr ? databaseName : "");
  return esqlCheckError(tag);
}

// When the declare or open step fails, the cursor and database are already undone, so
// esqlCloseDbTables belongs only to an open that returned 1.
extern "C" int esqlOpenDbTables(const char* serverName, const char* databaseName) {
  qsTrace(LOG_DEBUG, "Enter esqlOpenDbTables[%s, %s].\n", serverName != nullptr ? serverName : "",
          databaseName != nullptr ? databaseName : "");
  if (!esqlOpenUserDatabase(serverName, databaseName, "esqlOpenDbTables database")) return 0;
  esqlSetIsolation("esqlOpenDbTables Set Isolation");
  // A fetch writes only the first byte of tabtype and locklevel, so their terminating NUL comes
  // from this clearing.
  memset(&tb, 0, sizeof tb);
  // The order must follow the columns of S4, and the count of 18 passed below must change with the
  // list.
  const QsSqlHostVar outputs[] = {
      {QS_SQL_STRING, tb.tabname, sizeof tb.tabname}, {QS_SQL_STRING, tb.owner, sizeof tb.owner},
      {QS_SQL_INT32, &tb.partnum, 0},                 {QS_SQL_INT32, &tb.tabid, 0},
      {QS_SQL_INT16, &tb.rowsize, 0},                 {QS_SQL_INT16, &tb.ncols, 0},
      {QS_SQL_INT16, &tb.nindexes, 0},                {QS_SQL_INT32, &tb.nrows, 0},
      {QS_SQL_DATE, &tb.created, 0},                  {QS_SQL_INT32, &tb.version, 0},
      {QS_SQL_FIXCHAR, tb.tabtype, 1},                {QS_SQL_FIXCHAR, tb.locklevel, 1},
      {QS_SQL_INT32, &tb.npused, 0},                  {QS_SQL_INT32, &tb.fextsize, 0},
      {QS_SQL_INT32, &tb.nextsize, 0},                {QS_SQL_INT16, &tb.flags, 0},
      {QS_SQL_STRING, tb.site, sizeof tb.site},       {QS_SQL_STRING, tb.dbname, sizeof tb.dbname},
  };
  if (!esqlDeclareAndOpen("tbcursor", esqlTextTables, nullptr, 0, outputs, 18, "esqlOpenDbTables Declare Cursor",
                          "Open Tbcursor", nullptr, nullptr))
    return 0;
  qsTrace(LOG_DEBUG, "Leave esqlOpenDbTables - Ok.\n");
  return 1;
}

// The record belongs to this layer: callers do not free it and must copy what they need before the
// next call. After a null the walk is already closed.
extern "C" SystablesRow* esqlGetNextDbTable(void) {
  if (esqlFetchReadable("tbcursor", "esqlGetNextDbTable Fetch") == QS_SQL_OK) {
    systablesRow = tb;
    // Only the copy is emptied, so callers never see the dbname the row carried.
    systablesRow.dbname[0] = '\0';
    return &systablesRow;
  }
  // Reported before esqlCloseDbTables, whose own calls replace the SQLCODE. Reaching the end of
  // the rows is not an error.
  if (qsSqlca.sqlcode != QS_SQL_NOT_FOUND) esqlCheckError("esqlGetNextDbTable Fetch");
  esqlCloseDbTables();
  return nullptr;
}

// The cursor goes before the transaction and the database it was opened in. No result is checked
// here.
extern "C" void esqlCloseDbTables(void) {
  qsSqlClose("tbcursor");
  qsSqlFree("tbcursor");
  qsSqlCommitWork();
  qsSqlCloseDatabase();
}

// A table without fragments is no failure: the open returns 1 and the first esqlGetTableFragment
// returns 0.
extern "C" int esqlOpenSysfragments(const char* serverName, const char* databaseName, int32_t tabid) {
  qsTrace(LOG_DEBUG, "Enter esqlOpenSysfragments[%s, %s, %d].\n", serverName != nullptr ? serverName : "",
          databaseName != nullptr ? databaseName : "", tabid);
  // Must be set before the cursor opens, since S5 takes its input from this variable.
  frTabid = tabid;
  if (!esqlOpenUserDatabase(serverName, databaseName, "esqlOpenSysfragments database")) return 0;
  esqlSetIsolation("esqlOpenSysfragments Set Isolation");
  const QsSqlHostVar inputs[] = {{QS_SQL_INT32, &frTabid, 0}};
  const QsSqlHostVar outputs[] = {
      {QS_SQL_FIXCHAR, &frFragtype, 1},  {QS_SQL_STRING, frIndexName, sizeof frIndexName},
      {QS_SQL_INT32, &frPartn, 0},       {QS_SQL_FIXCHAR, &frStrategy, 1},
      {QS_SQL_INT32, &frEvalpos, 0},     {QS_SQL_TEXT, &frExpression, 0},
      {QS_SQL_STRING, frDbspace, sizeof frDbspace},
  };
  if (!esqlDeclareAndOpen("frcursor", esqlTextFragments, inputs, 1, outputs, 7, "esqlOpenSysfragments Declare Cursor",
                          "esqlOpenSysfragments Open Cursor", "esqlOpenSysfragments free frcursor",
                          "esqlOpenSysfragments close database"))
    return 0;
  qsTrace(LOG_DEBUG, "Leave esqlOpenSysfragments - Ok.\n");
  return 1;
}

// Null outputs are skipped. The others need full-size buffers: QS_ESQL_DBSPACE_SIZE for dbspace
// and indexName, QS_ESQL_EXPRESSION_SIZE for expression.
extern "C" int esqlGetTableFragment(int32_t* partn, int32_t* kind, int32_t* strategy, char* dbspace, char* indexName,
                                    char* expression) {
  // The expression comes in memory the runtime allocates to its size.
  frExpression.data = nullptr;
  frExpression.size = -1;
  esqlFetchReadable("frcursor", "esqlGetTableFragment Fetch Cursor");
  if (!esqlCheckError("esqlGetTableFragment Fetch Cursor")) {
    // Freed on this path too, in case the fetch allocated the text before it ended without a
    // usable row.
    qsSqlFreeText(&frExpression);
    qsSqlClose("frcursor");
    qsSqlFree("frcursor");
    qsSqlCloseDatabase();
    return 0;
  }
  if (partn != nullptr) *partn = frPartn;
  // The letter T occurs in both codes: in frFragtype it is a kind, in frStrategy a strategy.
  // Unlisted letters become the OTHER value instead of failing the row.
  if (kind != nullptr) *kind = frFragtype == 'I' ? QS_FRAG_KIND_INDEX : frFragtype == 'T' ? QS_FRAG_KIND_TABLE : QS_FRAG_KIND_OTHER;
  if (strategy != nullptr) {
    *strategy = frStrategy == 'R'   ? QS_FRAG_STRATEGY_ROUND_ROBIN
                : frStrategy == 'E' ? QS_FRAG_STRATEGY_EXPRESSION
                : frStrategy == 'T' ? QS_FRAG_STRATEGY_TABLE
                                    : QS_FRAG_STRATEGY_OTHER;
  }
  if (dbspace != nullptr) snprintf(dbspace, QS_ESQL_DBSPACE_SIZE, "%s", frDbspace);
  if (indexName != nullptr) snprintf(indexName, QS_ESQL_DBSPACE_SIZE, "%s", frIndexName);
  if (expression != nullptr) {
    // A missing text, with null data or size -1, gives n = 0 and an empty string. A longer one is
    // cut to leave a byte for the NUL, which is added here because the copy goes by size.
    int n = frExpression.data != nullptr && frExpression.size > 0 ? frExpression.size : 0;
    if (n > QS_ESQL_EXPRESSION_SIZE - 1) n = QS_ESQL_EXPRESSION_SIZE - 1;
    if (n > 0) memcpy(expression, frExpression.data, (size_t)n);
    expression[n] = '\0';
  }
  // Needed after each row, because the next call sets the pointer to null and would lose the
  // memory.
  qsSqlFreeText(&frExpression);
  return 1;
}

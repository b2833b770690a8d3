// The SQL access layer's connection, its error check and the datetime
// conversion: one connection for the process, made by the first open and
// kept across refreshes.
#include <stdio.h>
#include <string.h>

#include <string>

#include "qssnmpapi/catalog_report.h"
#include "qssnmpapi/qsdbtb/qsdbtb_internal.h"
#include "qssnmpapi/qstrace.h"

// Holds the fixed statements and the shared steps for running them: connecting, setting isolation,
// declaring and opening a cursor, fetching, checking errors and converting a datetime. The steps
// communicate through the global qsSqlca, which the next SQL call may overwrite, so esqlCheckError
// has to run straight after the step it judges. The connection is reused for as long as callers
// ask for the name held in currentServer.
const char esqlTextIsolation[] = " set isolation to dirty read";
const char esqlTextDatabases[] = " select name , owner , partnum , flags , created , rowid from sysdbspartn";
const char esqlTextPartition[] = " select nextns , nptotal , npused from sysptnhdr where partnum = ?";
const char esqlTextTables[] = " select * from systables order by tabid";
const char esqlTextFragments[] =
    " select fragtype , indexname , partn , strategy , evalpos , exprtext , dbspace from sysfragments where tabid = ?"
    " order by fragtype , indexname , evalpos";
const char esqlTextActions[] =
    " select act_aid , act_oid , act_status , act_end from bar_action where act_type = 1 order by act_aid , act_oid";
const char esqlTextObject[] = " select obj_name , obj_type from bar_object where obj_oid = ?";
const char esqlTextInstance[] = " select ins_level from bar_instance where ins_oid = ? and ins_aid = ?";

// The server connected to, as the caller named it; empty when not connected.
static char currentServer[28];

// Reads the outcome from qsSqlca, not from an argument. Finding no row returns 0 without a log
// line because that is how a cursor normally ends, so a caller cannot tell the end from a failure
// by the result alone.
extern "C" int esqlCheckError(const char* tag) {
  int code = qsSqlca.sqlcode;
  if (code == QS_SQL_OK) return 1;
  if (code == QS_SQL_NOT_FOUND) return 0;
  int isam = qsSqlca.isamError;
  qsTrace(LOG_MAJOR, "'%s': SQLCODE %d iserrno %d.\n", tag, code, isam);
  // The runtime's texts are formats of at most one %s, the error parameter.
  char text[257], format[260];
  if (qsSqlMessageText(code, text, sizeof text) == 0) {
    // The newline is added here; 256 characters of text, the newline and the NUL fit in the 260
    // bytes.
    snprintf(format, sizeof format, "%s\n", text);
    qsTrace(LOG_MAJOR, format, qsSqlca.errorParameter);
  }
  if (isam != 0 && qsSqlMessageText(isam, text, sizeof text) == 0) {
    snprintf(format, sizeof format, "%s\n", text);
    qsTrace(LOG_MAJOR, format, qsSqlca.errorParameter);
  }
  return 0;
}

// Loops past rows with a value that does not convert, logging a tag and error parameter only when
// the pair is new. Any other outcome, a row, the end or a failure, ends the loop and stays in
// qsSqlca for the caller's esqlCheckError.
int esqlFetchReadable(const char* cursor, const char* tag) {
  while (qsSqlFetch(cursor) == QS_SQL_BAD_VALUE) {
    std::string key = std::string(tag) + ": " + qsSqlca.errorParameter;
    if (qsCatalogReportIsNew(key.c_str()))
      qsTrace(LOG_MAJOR, "'%s': a row is passed over: %s.\n", tag, qsSqlca.errorParameter);
  }
  return qsSqlca.sqlcode;
}

void esqlSetIsolation(const char* tag) {
  qsSqlExecute(esqlTextIsolation);
  // A database without logging refuses the statement, which is accepted silently. Other failures
  // are logged, but the caller goes on either way.
  if (qsSqlca.sqlcode != QS_SQL_OK && qsSqlca.sqlcode != QS_SQL_NO_LOGGING) esqlCheckError(tag);
}

int esqlDeclareAndOpen(const char* cursor, const char* text, const QsSqlHostVar* inputs, int inputCount,
                       const QsSqlHostVar* outputs, int outputCount, const char* declareTag, const char* openTag,
                       const char* freeTag, const char* closeTag) {
  qsSqlDeclare(cursor, text, inputs, inputCount, outputs, outputCount);
  int declared = esqlCheckError(declareTag);
  if (declared) {
    qsSqlOpen(cursor);
    if (esqlCheckError(openTag)) return 1;
    // Reached only when the declare worked and the open did not, so there is a cursor to free.
    // Both failure paths then close the database the caller had opened; a null tag leaves that
    // cleanup step unchecked.
    qsSqlFree(cursor);
    if (freeTag != nullptr) esqlCheckError(freeTag);
  }
  qsSqlCloseDatabase();
  if (closeTag != nullptr) esqlCheckError(closeTag);
  return 0;
}

extern "C" void esqlDisconnectServer(void) {
  qsTrace(LOG_DEBUG, "Enter esqlDisconnectServer.\n");
  if (currentServer[0] != '\0') {
    qsSqlDisconnectCurrent();
    esqlCheckError("esqlDisconnectServer Current");
    qsTrace(LOG_DEBUG, "esqlDisconnectServer Disconnecting from %s.\n", currentServer);
    // Cleared even when the disconnect failed, so the next esqlConnectToServer makes a new
    // connection.
    currentServer[0] = '\0';
  }
  qsTrace(LOG_DEBUG, "Leave esqlDisconnectServer.\n");
}

extern "C" int esqlConnectToServer(const char* serverName) {
  const char* name = serverName != nullptr ? serverName : "";
  qsTrace(LOG_DEBUG, "Enter esqlConnectToServer[%s].\n", name);
  // An empty name never counts as connected: the first call must connect.
  if (currentServer[0] != '\0' && strcmp(name, currentServer) == 0) {
    qsTrace(LOG_DEBUG, "Leave esqlConnectToServer - Already connected.\n");
    return 1;
  }
  esqlDisconnectServer();
  qsSqlConnectDefault();
  if (!esqlCheckError("esqlConnectToServer Connect")) {
    qsTrace(LOG_DEBUG, "Leave esqlConnectToServer - Nok.\n");
    return 0;
  }
  // Stored only after the connect succeeded; a failed attempt leaves the name empty and the next
  // call tries again.
  snprintf(currentServer, sizeof currentServer, "%s", name);
  qsTrace(LOG_DEBUG, "Leave esqlConnectToServer - Ok.\n");
  return 1;
}

extern "C" int esqlDAndT2Snmp(const QsSqlDatetime* value, BYTE* out) {
  if (value == nullptr || out == nullptr) {
    qsTrace(LOG_MAJOR, "Assert Error esqlDAndT2Snmp - Null Parameters.\n");
    return 0;
  }
  // Zeroed before the conversion so that a failure leaves all eight octets zero.
  memset(out, 0, 8);
  char text[32];
  int rc = qsSqlDtToAsc(value, text);
  if (rc != 0) {
    qsTrace(LOG_MAJOR, "Error esqlDAndT2Snmp - dttoasc error %d.\n", rc);
    return 0;
  }
  int year = 0, month = 0, day = 0, hour = 0, minutes = 0, seconds = 0;
  sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minutes, &seconds);
  // The year takes two octets, high byte first: 2024 is 0x07E8 and gives 7 and 232.
  out[0] = (BYTE)((year >> 8) & 0xff);
  out[1] = (BYTE)(year & 0xff);
  out[2] = (BYTE)month;
  out[3] = (BYTE)day;
  out[4] = (BYTE)hour;
  out[5] = (BYTE)minutes;
  out[6] = (BYTE)seconds;
  out[7] = 0;
  qsTrace(LOG_DEBUG, "Leave esqlDAndT2Snmp - Date %s Ok.\n", text);
  return 1;
}

// The backup history in sysutils through the SQL access layer: the backup
// actions with their object and level. sysutils may be missing on a server
// whose backup tool was never set up; its open is reported once per change
// and keeps the connection.
#include <stdio.h>
#include <string.h>

#include "qssnmpapi/qsdbtb/qsdbtb_internal.h"
#include "qssnmpapi/qstrace.h"

// Walks the backup actions of sysutils through one cursor and, for each action fetched, looks up
// its object and, when its status is 0, its instance level with further selects. esqlOpenBar binds
// the static areas below to barcursor, and each esqlGetBarAction call reads the fetched row from
// them, so the open must come first and two walks cannot overlap. The end of the rows or a failed
// fetch closes everything through esqlCloseBar.
static int sysutilsWasOpen = 1;

// Bind areas of S6, S7 and S8.
static int32_t actAid, actOid, actStatus;
static QsSqlDatetime actEnd;
static int32_t objOid;
static char objName[QS_ESQL_OBJECT_NAME_SIZE];
static char objType;
static int32_t insOid, insAid, insLevel;

extern "C" int esqlOpenBar(const char* serverName) {
  qsTrace(LOG_DEBUG, "Enter esqlOpenBar[%s].\n", serverName != nullptr ? serverName : "");
  if (!esqlConnectToServer(serverName)) return 0;
  qsSqlDatabase("sysutils");
  if (qsSqlca.sqlcode != QS_SQL_OK) {
    // The flag starts at 1, so the first failure is logged; later ones stay silent until an open
    // succeeds and sets it again.
    if (sysutilsWasOpen) {
      esqlCheckError("esqlOpenBar database sysutils");
      sysutilsWasOpen = 0;
    }
    qsTrace(LOG_DEBUG, "Leave esqlOpenBar - Nok.\n");
    return 0;
  }
  if (!sysutilsWasOpen) {
    qsTrace(LOG_MAJOR, "esqlOpenBar - database sysutils Ok.\n");
    sysutilsWasOpen = 1;
  }
  esqlSetIsolation("esqlOpenBar Set Isolation");
  const QsSqlHostVar outputs[] = {
      {QS_SQL_INT32, &actAid, 0}, {QS_SQL_INT32, &actOid, 0}, {QS_SQL_INT32, &actStatus, 0},
      {QS_SQL_DATETIME, &actEnd, 0}};
  // The outputs stand in the order of the select list in esqlTextActions. On failure the helper
  // has already closed sysutils, so only the 0 is left to return.
  if (!esqlDeclareAndOpen("barcursor", esqlTextActions, nullptr, 0, outputs, 4, "esqlOpenBar Declare barcursor Cursor",
                          "esqlOpenBar Open Cursor", nullptr, nullptr))
    return 0;
  qsTrace(LOG_DEBUG, "Leave esqlOpenBar - Ok.\n");
  return 1;
}

extern "C" int esqlGetBarAction(int32_t* actionId, int32_t* objectId, int32_t* actionStatus, BYTE* timeStamp,
                                char* objectName, int32_t* objectKind, int32_t* backupLevel) {
  esqlFetchReadable("barcursor", "esqlGetBarAction Fetch Cursor");
  if (!esqlCheckError("esqlGetBarAction Fetch Cursor")) {
    esqlCloseBar();
    return 0;
  }
  if (actionId != nullptr) *actionId = actAid;
  if (objectId != nullptr) *objectId = actOid;
  if (actionStatus != nullptr) *actionStatus = actStatus;
  if (timeStamp != nullptr && !esqlDAndT2Snmp(&actEnd, timeStamp))
    qsTrace(LOG_MAJOR, "Error esqlGetBarAction - Date convert Error.\n");

  objOid = actOid;
  objName[0] = '\0';
  objType = ' ';
  const QsSqlHostVar objectIn[] = {{QS_SQL_INT32, &objOid, 0}};
  const QsSqlHostVar objectOut[] = {{QS_SQL_STRING, objName, sizeof objName}, {QS_SQL_FIXCHAR, &objType, 1}};
  qsSqlSelect(esqlTextObject, objectIn, 1, objectOut, 2);
  int found = esqlCheckError("esqlGetBarAction bar_object Select");
  if (objectName != nullptr) snprintf(objectName, QS_ESQL_OBJECT_NAME_SIZE, "%s", found ? objName : "");
  if (objectKind != nullptr) {
    static const char kinds[] = "BRCNL";  // kinds 1 to 5, by the first letter
    // strchr also matches the closing NUL, which would give kind 6, so an empty letter is ruled
    // out first. "C" is at offset 2 and gives 3; the preset blank gives 0.
    const char* at = found && objType != '\0' ? strchr(kinds, objType) : nullptr;
    *objectKind = at != nullptr ? (int32_t)(at - kinds) + 1 : 0;
  }

  int32_t level = 0;
  // The added 1 keeps a stored level 0, returned as 1, apart from no level, returned as 0.
  if (actStatus == 0) {
    insOid = actOid;
    insAid = actAid;
    const QsSqlHostVar instanceIn[] = {{QS_SQL_INT32, &insOid, 0}, {QS_SQL_INT32, &insAid, 0}};
    const QsSqlHostVar instanceOut[] = {{QS_SQL_INT32, &insLevel, 0}};
    qsSqlSelect(esqlTextInstance, instanceIn, 2, instanceOut, 1);
    if (esqlCheckError("esqlGetBarAction bar_instance")) level = insLevel + 1;
  }
  if (backupLevel != nullptr) *backupLevel = level;
  return 1;
}

// The cursor is released before the database it reads from; the connection stays up for the next
// open.
extern "C" void esqlCloseBar(void) {
  qsSqlClose("barcursor");
  qsSqlFree("barcursor");
  qsSqlCommitWork();
  qsSqlCloseDatabase();
}

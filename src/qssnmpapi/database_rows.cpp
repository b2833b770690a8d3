/*
** Database rows: rdbmsDbTable, rdbmsDbInfoTable, rdbmsRelTable and
** qsDatabaseTable, served from the server's database list, and the
** database-index lookups that turn an rdbmsDbIndex into a list position.
** An rdbmsDbIndex is the server's database base plus the position.
*/
#include <stdio.h>
#include <string.h>

#include "platform/base/text_cut.h"
#include "oslib/shm_layout.h"
#include "qssnmpapi/dandt.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"

/* The database at a 1-based position of the list, or null. */
static DatabaseEntry* qsDatabaseAt(const SIB* sib, int position) {
  DatabaseEntry* db = sib != nullptr ? sib->dbList : nullptr;
  for (int i = 1; db != nullptr && i < position; i++) db = db->next;
  return position >= 1 ? db : nullptr;
}

/* The SIB and the database of a found position, or null after the getter's
** LOG_MAJOR line. */
static const DatabaseEntry* qsDatabaseForRow(const char* getter, int server, int position, const SIB** sib) {
  *sib = qsGetSib(server);
  if (*sib == nullptr) {
    qsTrace(LOG_MAJOR, "Assert Error %s - Null SIB.\n", getter);
    return nullptr;
  }
  const DatabaseEntry* db = qsDatabaseAt(*sib, position);
  if (db == nullptr) qsTrace(LOG_MAJOR, "Error %s - Null rdbp. Should not occur.\n", getter);
  return db;
}

/* Copies text into a fixed row field, cut and terminated. */
static void qsCopyField(char* out, size_t outSize, const char* text) { qsCutText(out, outSize, text); }

/* Both lookups; requireUp selects the narrower one. */
static int qsFindDatabasePosition(const char* name, int requireUp, int rdbmsDbIndex, int searchType,
                                  int* serverNumber, int* position) {
  qsTrace(LOG_DEBUG, "Enter %s[%d, %d, 0x%lx, 0x%lx].\n", name, rdbmsDbIndex, searchType,
          qsTraceAddress(serverNumber), qsTraceAddress(position));
  int r = rdbmsDbIndex < 1 ? 1 : rdbmsDbIndex;
  const SIB* sib = currentSib;
  if (sib == nullptr) {
    qsTrace(LOG_MAJOR, "Error %s - API QsSnmpInit() not called.\n", name);
    return 0;
  }
  int found = 0;
  if (serverNumber != nullptr && position != nullptr && qsIsSearchType(searchType) && sib->dbCount > 0 &&
      (!requireUp || sib->status == QS_STATUS_UP)) {
    int first = QS_DB_INDEX_BASE(sib->serverNumber) + 1;
    int last = QS_DB_INDEX_BASE(sib->serverNumber) + sib->dbCount;
    found = searchType == SEARCH_NEXT ? r <= last : (first <= r && r <= last);
    if (found) {
      *serverNumber = sib->serverNumber;
      *position = r <= first ? 1 : r % 10000;
    }
  }
  qsTrace(LOG_DEBUG, "Leave %s - %s.\n", name, found ? "Ok" : "Nok");
  return found;
}

extern "C" int qsGetRdbmsDbIndex(int rdbmsDbIndex, int searchType, int* serverNumber, int* position) {
  return qsFindDatabasePosition("qsGetRdbmsDbIndex", 1, rdbmsDbIndex, searchType, serverNumber, position);
}

extern "C" int qsGetAnyRdbmsDbIndex(int rdbmsDbIndex, int searchType, int* serverNumber, int* position) {
  return qsFindDatabasePosition("qsGetAnyRdbmsDbIndex", 0, rdbmsDbIndex, searchType, serverNumber, position);
}

extern "C" int QsGetRdbmsDbRow(int rdbmsDbIndex, int searchType, rdbmsDbRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsDbRow[%d, %d, 0x%lx].\n", rdbmsDbIndex, searchType, qsTraceAddress(row));
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbRow - Null rdbmsDbRow lvalue.\n");
    return 0;
  }
  int server, position;
  if (qsGetAnyRdbmsDbIndex(rdbmsDbIndex, searchType, &server, &position) != 1) {
    qsTrace(LOG_DEBUG, "Leave QsGetRdbmsDbRow - Nok.\n");
    return 0;
  }
  /* Served while the server is not up, as long as the list is not empty. */
  const SIB* sib = nullptr;
  const DatabaseEntry* db = qsDatabaseForRow("QsGetRdbmsDbRow", server, position, &sib);
  if (db == nullptr) return 0;
  row->rdbmsDbIndex = QS_DB_INDEX_BASE(server) + position;
  qsCopyField(row->rdbmsDbPrivateMibOID, sizeof row->rdbmsDbPrivateMibOID, sib->privateMibOid);
  qsCopyField(row->rdbmsDbVendorName, sizeof row->rdbmsDbVendorName, sib->vendorName);
  qsCopyField(row->rdbmsDbName, sizeof row->rdbmsDbName, db->name);
  qsCopyField(row->rdbmsDbContact, sizeof row->rdbmsDbContact, db->owner);
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsDbRow - Ok.\n");
  return 1;
}

extern "C" int QsGetRdbmsDbInfoRow(int rdbmsDbIndex, int searchType, rdbmsDbInfoRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsDbInfoRow[%d, %d, 0x%lx].\n", rdbmsDbIndex, searchType, qsTraceAddress(row));
  QsGetterCall call;
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbInfoRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsDbInfoRow - Null rdbmsDbInfoRow lvalue.\n");
    return 0;
  }
  int server, position;
  if (qsGetRdbmsDbIndex(rdbmsDbIndex, searchType, &server, &position) != 1) {
    qsTrace(LOG_DEBUG, "Leave QsGetRdbmsDbInfoRow - Nok.\n");
    return 0;
  }
  const SIB* sib = nullptr;
  const DatabaseEntry* db = qsDatabaseForRow("QsGetRdbmsDbInfoRow", server, position, &sib);
  if (db == nullptr) return 0;
  row->rdbmsDbIndex = QS_DB_INDEX_BASE(server) + position;
  qsCopyField(row->rdbmsDbInfoProductName, sizeof row->rdbmsDbInfoProductName, sib->productName);
  /* The version without its leading product words. */
  qsCopyField(row->rdbmsDbInfoVersion, sizeof row->rdbmsDbInfoVersion,
              strnlen(sib->version, sizeof sib->version) > 24 ? sib->version + 24 : "");
  if (!enable_signal(QS_TT_RDBMS_DB_INFO)) return 0;
  /* A page size that cannot be read counts as 0: the sizes are then 0. */
  int pageSize = 0;
  qsGuardedRead(server, [&] { pageSize = qsShmI16(qsShmRoot(server), ROOT_PAGE_SIZE); });
  disable_signal();
  /* The byte counts are taken in 64 bits so that a database above 2 GiB is
  ** scaled instead of wrapping. */
  long long used = (long long)(int32_t)db->pagesUsed * pageSize;
  long long allocated = (long long)(int32_t)db->pagesAllocated * pageSize;
  long long reference = used != 0 ? used : allocated;
  int units = 1;
  while (reference / 1024 != 0 && units < 5) {
    units++;
    reference /= 1024;
    used /= 1024;
    allocated /= 1024;
  }
  row->rdbmsDbInfoSizeUnits = units;
  row->rdbmsDbInfoSizeAllocated = (int32_t)(allocated > INT32_MAX ? INT32_MAX : allocated < INT32_MIN ? INT32_MIN : allocated);
  row->rdbmsDbInfoSizeUsed = (int32_t)(used > INT32_MAX ? INT32_MAX : used < INT32_MIN ? INT32_MIN : used);
  row->backupState = (int32_t)db->backupState;
  memcpy(row->rdbmsDbInfoLastBackup, db->lastBackup, sizeof row->rdbmsDbInfoLastBackup);
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsDbInfoRow - Ok.\n");
  return 1;
}

extern "C" int QsGetRdbmsRelRow(int applIndex, int rdbmsDbIndex, int searchType, rdbmsRelRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsRelRow[%d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, searchType,
          qsTraceAddress(row));
  if (!qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsRelRow - Illegal search type %d.\n", searchType);
    return 0;
  }
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsRelRow - Null rdbmsRelRow lvalue.\n");
    return 0;
  }
  /* One row per database, indexed by (rdbmsDbIndex, applIndex): the server
  ** is looked up exactly, or for a walk from the first application index. */
  int server, position;
  int found = searchType == SEARCH_EXACT ? qsGetAnyApplIndex(applIndex, SEARCH_EXACT, &server)
                                         : qsGetAnyApplIndex(1, SEARCH_NEXT, &server);
  if (found == 1) {
    int r = rdbmsDbIndex;
    // An application index past the server's puts this database's row
    // before the index asked for: the walk goes on with the next database,
    // and none follows the largest index there can be.
    if (searchType == SEARCH_NEXT && applIndex > QS_APPL_INDEX(server)) {
      if (r == INT32_MAX) found = 0;
      else r++;
    }
    if (found == 1) found = qsGetAnyRdbmsDbIndex(r, searchType, &server, &position);
  }
  const DatabaseEntry* db = nullptr;
  if (found == 1) {
    db = qsDatabaseAt(qsGetSib(server), position);
    if (db == nullptr) {
      qsTrace(LOG_MAJOR, "Error QsGetRdbmsRelRow - Null rdbp. Should not occur.\n");
      found = 0;
    }
  }
  if (found == 1) {
    row->rdbmsDbIndex = QS_DB_INDEX_BASE(server) + position;
    row->applIndex = QS_APPL_INDEX(server);
    row->rdbmsRelState = (int32_t)db->state;
    /* The time the database became active, while it is active. */
    if (db->state == QS_REL_STATE_ACTIVE || db->state == QS_REL_STATE_RESTRICTED) {
      row->activeTimePresent = 1;
      memcpy(row->rdbmsRelActiveTime, qsDAndT2Snmp(db->activeTime), QS_DANDT_LONG);
    } else {
      row->activeTimePresent = 2;
      memset(row->rdbmsRelActiveTime, 0, sizeof row->rdbmsRelActiveTime);
    }
  }
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsRelRow - %s.\n", found == 1 ? "Ok" : "Nok");
  return found == 1 ? 1 : 0;
}

extern "C" int QsGetDatabaseRow(int applIndex, int rdbmsDbIndex, int searchType, qsDatabaseRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetDatabaseRow[%d, %d, %d, 0x%lx].\n", applIndex, rdbmsDbIndex, searchType,
          qsTraceAddress(row));
  QsGetterCall call;
  if (row == nullptr || !qsIsSearchType(searchType)) {
    qsTrace(LOG_MAJOR, "Error QsGetDatabaseRow - Bad Parameters.\n");
    return 0;
  }
  int server, position;
  int found = qsGetApplIndex(applIndex, searchType, &server);
  if (found == 1) {
    int r = applIndex < QS_APPL_INDEX(server) ? 1 : rdbmsDbIndex;
    found = qsGetRdbmsDbIndex(r, searchType, &server, &position);
  }
  const DatabaseEntry* db = nullptr;
  if (found == 1) {
    db = qsDatabaseAt(qsGetSib(server), position);
    if (db == nullptr) {
      qsTrace(LOG_MAJOR, "Error QsGetDatabaseRow - Null dbp. Should not occur.\n");
      found = 0;
    }
  }
  if (found == 1 && !enable_signal(QS_TT_DATABASE)) found = 0;
  if (found == 1) {
    row->applIndex = QS_APPL_INDEX(server);
    row->rdbmsDbIndex = QS_DB_INDEX_BASE(server) + position;
    /* The name of the dbspace that holds the database's catalog partition. */
    char name[DBSP_NAME_LEN + 1] = "";
    qsGuardedRead(server, [&] {
      const char* root = qsShmRoot(server);
      int slot = (int)qsShmPartnumDbspace(db->partnum);
      if (slot >= (int)SHM_MAX_DBSPACES || slot > qsShmI16(root, ROOT_MAX_DBSPACE)) return;
      const char* dbspace = static_cast<const char*>(qsShmAddrField(root, ROOT_DBSPACE_TABLE + 4u * (uint32_t)slot));
      if (dbspace == nullptr) return;
      size_t n = DBSP_NAME_LEN;
      memcpy(name, dbspace + DBSP_NAME, n);
      name[n] = '\0';
      n = strnlen(name, n);
      while (n > 0 && name[n - 1] == ' ') name[--n] = '\0';
    });
    disable_signal();
    qsCopyField(row->qsDatabaseDbspace, sizeof row->qsDatabaseDbspace, name);
    memcpy(row->qsDatabaseCreated, qsDAndT2Snmp(db->created), QS_DANDT_SHORT);
    int logging = 1;
    if (db->flags & 0x1) logging = 3;
    if (db->flags & 0x2) logging = 2;
    if (db->flags & 0x4) logging = 4;
    row->qsDatabaseLogging = logging;
    row->qsDatabaseOpenStatus = (int32_t)db->openStatus;
    row->qsDatabaseUsers = (int32_t)db->users;
  }
  qsTrace(LOG_DEBUG, "Exit QsGetDatabaseRow %s.\n", found == 1 ? "Ok" : "Nok");
  return found == 1 ? 1 : 0;
}

/*
** The database refreshers: the server's database list (dbList of the SIB)
** read from sysmaster through the SQL access layer, with the tables below
** each database, and completed from shared memory (offline dbspaces, opens
** from the lock table) and from the backup history. The list is rebuilt
** whole by qsRefreshDbTables; qsRefreshOpenDatabases and
** qsRefreshDbBackupDate update it in place between runs. Everything here
** runs under both request mutexes.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "oslib/shm_layout.h"
#include "qssnmpapi/bar_list.h"
#include "qssnmpapi/catalog_report.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qsdbtb/qsdbtb.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_list.h"

namespace {

// The dbspace record in slot i of the dbspace table, null for an empty slot
// or one past the table. Reads shared memory: inside a guarded region.
const char* qsDbspaceSlot(const char* root, int i) {
  if (i < 0 || i >= (int)SHM_MAX_DBSPACES) return nullptr;
  return static_cast<const char*>(qsShmAddrField(root, ROOT_DBSPACE_TABLE + 4u * (uint32_t)i));
}

// Slots 0..N of the dbspace table, N as the root gives it, within the table.
int qsLastDbspaceSlot(const char* root) {
  int n = qsShmI16(root, ROOT_MAX_DBSPACE);
  return n < (int)SHM_MAX_DBSPACES ? n : (int)SHM_MAX_DBSPACES - 1;
}

// 1 when a chunk of the chain starting at chunk first is offline. A chain
// longer than the chunk table is a loop and ends the walk.
int qsChainHasOfflineChunk(const char* root, int first) {
  int chunk = first;
  for (uint32_t steps = 0; chunk > 0 && chunk < (int)SHM_MAX_CHUNKS && steps < SHM_MAX_CHUNKS; steps++) {
    const char* rec = static_cast<const char*>(qsShmAddrField(root, ROOT_CHUNK_TABLE + 4u * (uint32_t)chunk));
    if (rec == nullptr) return 0;
    if (qsShmU8(rec, CHUNK_FLAGS) & CHUNK_FLAG_OFFLINE) return 1;
    chunk = qsShmI16(rec, CHUNK_NEXT);
  }
  return 0;
}

}  // namespace

extern "C" int qsIsDatabaseInDbspace(const DatabaseEntry* entry, int dbspace) {
  int found = 0;
  if (entry != nullptr)
    found = (int)qsShmPartnumDbspace(entry->partnum) == dbspace || qsTableListInDbspace(entry, dbspace) ? 1 : 0;
  qsTrace(LOG_DEBUG, "Leave qsIsDatabaseInDbspace - Found: %d.\n", found);
  return found;
}

extern "C" void qsCheckOfflineDbspacesForDatabases(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsCheckOfflineDbspacesForDatabases[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr || qsShmRoot(serverNumber) == nullptr || !enable_signal(QS_TT_RDBMS_DB)) return;
  qsGuardedRead(serverNumber, [&] {
    const char* root = qsShmRoot(serverNumber);
    int last = qsLastDbspaceSlot(root);
    for (int i = 0; i <= last; i++) {
      const char* dbspace = qsDbspaceSlot(root, i);
      if (dbspace == nullptr) continue;
      int first = qsShmI16(dbspace, DBSP_FIRST_CHUNK);
      if (first == 0 || !qsChainHasOfflineChunk(root, first)) continue;
      // The mark outlives an open found later (which shows the open in the
      // state): the tables of such a database are still not read.
      for (DatabaseEntry* db = sib->dbList; db != nullptr; db = db->next) {
        if (db->state == QS_REL_STATE_OTHER && db->offline) continue;
        if (!qsIsDatabaseInDbspace(db, i)) continue;
        db->state = QS_REL_STATE_OTHER;
        db->offline = 1;
      }
    }
  });
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave qsCheckOfflineDbspacesForDatabases[%d].\n", serverNumber);
}

extern "C" void qsRefreshOpenDatabases(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshOpenDatabases[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr || !enable_signal(QS_TT_RDBMS_DB)) return;
  for (DatabaseEntry* db = sib->dbList; db != nullptr; db = db->next) {
    db->openStatus = 1;
    // An offline mark stays while no open is found, also after an open
    // that showed in the state has ended.
    db->state = db->offline || db->state == QS_REL_STATE_OTHER ? QS_REL_STATE_OTHER : QS_REL_STATE_AVAILABLE;
    db->activeTime = 0;
    db->users = 0;
  }
  // Each lock in use on the database catalog's row of a database is one open
  // of it; the last such lock in table order decides its state.
  qsGuardedRead(serverNumber, [&] {
    const char* root = qsShmRoot(serverNumber);
    const char* table = static_cast<const char*>(qsShmAddrField(root, ROOT_LOCK_TABLE_ADDR));
    uint32_t count = qsShmU32(root, ROOT_LOCK_COUNT);
    if (table == nullptr) return;
    for (uint32_t k = 0; k < count; k++) {
      const char* lock = table + (size_t)k * LOCK_BYTES;
      if (!(qsShmU8(lock, LOCK_STATE) & LOCK_STATE_IN_USE)) continue;
      if (qsShmU32(lock, LOCK_PARTNUM) != SHM_SYSDATABASES_PARTNUM) continue;
      DWORD rowid = qsShmU32(lock, LOCK_ROWID);
      int8_t kind = (int8_t)qsShmU8(lock, LOCK_TYPE);
      int32_t granted = qsShmI32(lock, LOCK_GRANT_TIME);
      for (DatabaseEntry* db = sib->dbList; db != nullptr; db = db->next) {
        if (db->rowid != rowid) continue;
        db->openStatus = 2;
        db->state = QS_REL_STATE_ACTIVE;
        if (kind == LOCK_TYPE_EXCLUSIVE || kind == LOCK_TYPE_EXCLUSIVE_ALT) {
          db->openStatus = 3;
          db->state = QS_REL_STATE_RESTRICTED;
        }
        db->users++;
        if (db->activeTime == 0 || granted < (int32_t)db->activeTime) db->activeTime = (DWORD)granted;
      }
    }
  });
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave qsRefreshOpenDatabases[%d].\n", serverNumber);
}

extern "C" int qsGetDbspaceNumberFromName(int serverNumber, const char* name) {
  qsTrace(LOG_DEBUG, "Enter qsGetDbspaceNumberFromName[%d, %s].\n", serverNumber, name != nullptr ? name : "");
  if (name == nullptr || name[0] == '\0' || !enable_signal(QS_TT_RDBMS_DB)) return 0;
  int found = 0;
  size_t length = strlen(name);
  // The whole name must match: a backup of dbs10 is not one of dbs1.
  qsGuardedRead(serverNumber, [&] {
    const char* root = qsShmRoot(serverNumber);
    int last = qsLastDbspaceSlot(root);
    for (int i = 0; i <= last && found == 0; i++) {
      const char* dbspace = qsDbspaceSlot(root, i);
      if (dbspace == nullptr) continue;
      const char* own = dbspace + DBSP_NAME;
      size_t n = 0;
      while (n < DBSP_NAME_LEN && own[n] != ' ' && own[n] != '\0') n++;
      if (n > 0 && n == length && memcmp(own, name, n) == 0) found = qsShmI16(dbspace, DBSP_NUMBER);
    }
  });
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave qsGetDbspaceNumberFromName Found: %d.\n", found);
  return found;
}

extern "C" void qsRefreshDbBackupDate(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshDbBackupDate[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  for (DatabaseEntry* db = sib->dbList; db != nullptr; db = db->next) {
    db->backupState = 2;
    memset(db->lastBackup, 0, sizeof db->lastBackup);
  }
  // A later backup in the list overrides an earlier one of the same
  // database; logical-log backups count for none.
  for (const BarEntry* bar = sib->barList; bar != nullptr; bar = bar->next) {
    if (bar->row.qsBarObjectType == QS_BAR_OBJ_LOGICAL_LOG) continue;
    int dbspace = qsGetDbspaceNumberFromName(serverNumber, bar->row.qsBarObjectName);
    if (dbspace == 0) continue;
    for (DatabaseEntry* db = sib->dbList; db != nullptr; db = db->next) {
      if (!qsIsDatabaseInDbspace(db, dbspace)) continue;
      db->backupState = 1;
      memcpy(db->lastBackup, bar->row.qsBarTimeStamp, sizeof db->lastBackup);
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsRefreshDbBackupDate[%d].\n", serverNumber);
}

namespace {

// Frees a detached list of databases with everything below it.
void qsFreeDatabaseList(DatabaseEntry* db) {
  while (db != nullptr) {
    DatabaseEntry* next = db->next;
    qsFreeTableList(db);
    free(db);
    db = next;
  }
}

// Reads the databases of sysmaster onto the end of the server's list. 1 when
// the catalog was read to its end (or cut at its limit, or short of memory:
// what was read stands), 0 when it could not be opened or a fetch failed.
int qsReadDatabaseList(SIB* sib) {
  sib->dbCount = 0;
  if (!esqlOpenForDatabases(sib->serverName)) {
    qsTrace(LOG_DEBUG, "Leave qsRefreshDatabases - Open Error.\n");
    return 0;
  }
  DatabaseEntry** tail = &sib->dbList;
  while (*tail != nullptr) tail = &(*tail)->next;
  char name[QS_ESQL_NAME_SIZE], owner[QS_ESQL_NAME_SIZE];
  int32_t partnum, flags, created, rowid;
  while (esqlGetNextDatabase(name, owner, &partnum, &flags, &created, &rowid)) {
    // A position is taken back from an index modulo 10000: further
    // databases could not be told apart from the first ones.
    if (sib->dbCount >= QS_MAX_DATABASES) {
      if (qsCatalogReportIsNew("more databases"))
        qsTrace(LOG_MAJOR, "Error qsRefreshDatabases - More than %d databases, the rest is not listed.\n",
                QS_MAX_DATABASES);
      esqlCloseCurrent();
      return 1;
    }
    DatabaseEntry* db = static_cast<DatabaseEntry*>(calloc(1, sizeof(DatabaseEntry)));
    if (db == nullptr) {
      qsTrace(LOG_MAJOR, "Error qsRefreshDatabases - No Memory.\n");
      esqlCloseCurrent();
      return 1;
    }
    snprintf(db->name, sizeof db->name, "%s", name);
    snprintf(db->owner, sizeof db->owner, "%s", owner);
    db->partnum = (DWORD)partnum;
    db->created = (DWORD)created;
    db->flags = (DWORD)flags;
    db->rowid = (DWORD)rowid;
    db->state = QS_REL_STATE_AVAILABLE;
    db->openStatus = 1;
    db->backupState = 2;
    *tail = db;
    tail = &db->next;
    sib->dbCount++;
  }
  return esqlDatabaseListComplete();
}

// A database whose systables could not be opened in this refresh (held by
// a writer past the busy timeout, say) keeps the tables and fragments the
// previous tree had for it, renumbered to its position now; their sizes and
// activity are read again with the others.
void qsKeepUnreadTables(SIB* sib, DatabaseEntry* previous, int serverNumber) {
  int position = 0;
  for (DatabaseEntry* d = sib->dbList; d != nullptr; d = d->next) {
    position++;
    if (!d->tablesUnread || d->tables != nullptr) continue;
    DatabaseEntry* p = previous;
    while (p != nullptr && (p->tables == nullptr || strcmp(p->name, d->name) != 0)) p = p->next;
    if (p == nullptr) continue;
    int32_t index = QS_DB_INDEX_BASE(serverNumber) + position;
    int kept = 0;
    for (TableEntry* t = p->tables; t != nullptr; t = t->next, kept++) {
      t->row.rdbmsDbIndex = index;
      if (t->active != nullptr) t->active->rdbmsDbIndex = index;
      for (FragmentEntry* f = t->fragmentList; f != nullptr; f = f->next) f->row.rdbmsDbIndex = index;
    }
    d->tables = p->tables;
    p->tables = nullptr;
    std::string key = std::string("tables kept ") + d->name;
    if (qsCatalogReportIsNew(key.c_str()))
      qsTrace(LOG_MAJOR, "Error qsRefreshDbTables - The tables of database %s cannot be read; the %d read before are kept.\n",
              d->name, kept);
  }
  qsInvalidateTableIndex();
}

// The state of the databases just read: offline marks, opens, backups.
void qsCompleteDatabaseList(int serverNumber) {
  qsCheckOfflineDbspacesForDatabases(serverNumber);
  qsRefreshOpenDatabases(serverNumber);
  qsRefreshDbBackupDate(serverNumber);
}

}  // namespace

extern "C" void qsFreeDbTables(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsFreeDbTables[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  DatabaseEntry* db = sib->dbList;
  sib->dbList = nullptr;
  sib->dbCount = 0;
  qsFreeDatabaseList(db);
  qsTrace(LOG_DEBUG, "Leave qsFreeDbTables[%d].\n", serverNumber);
}

extern "C" void qsRefreshDatabases(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshDatabases[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  if (!qsReadDatabaseList(sib)) return;
  qsCompleteDatabaseList(serverNumber);
  qsTrace(LOG_DEBUG, "Leave qsRefreshDatabases[%d].\n", serverNumber);
}

extern "C" void qsRefreshDbTables(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshDbTables[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr) return;
  qsCatalogReportsBegin(QS_REPORT_DATABASES);
  // The new tree is read beside the old one: when the databases cannot be
  // read (sysmaster held by a writer past the busy timeout, a broken
  // catalog, no connection) the old tree stays served until a refresh reads
  // them, instead of empty tables for a whole period.
  DatabaseEntry* previous = sib->dbList;
  int previousCount = sib->dbCount;
  sib->dbList = nullptr;
  sib->dbCount = 0;
  qsInvalidateTableIndex();
  if (!qsReadDatabaseList(sib)) {
    qsFreeDatabaseList(sib->dbList);
    sib->dbList = previous;
    sib->dbCount = previousCount;
    if (qsCatalogReportIsNew("databases kept"))
      qsTrace(LOG_MAJOR, "Error qsRefreshDbTables - The databases cannot be read; the %d read before are kept.\n",
              previousCount);
    qsCatalogReportsEnd(QS_REPORT_DATABASES);
    qsTrace(LOG_DEBUG, "Leave qsRefreshDbTables[%d].\n", serverNumber);
    return;
  }
  qsCompleteDatabaseList(serverNumber);
  qsRefreshTableTable(serverNumber);
  qsRefreshFragmentTable(serverNumber);
  qsKeepUnreadTables(sib, previous, serverNumber);
  qsFreeDatabaseList(previous);
  qsRefreshPartitionInfoForTable(serverNumber);
  qsRefreshActiveTableTable(serverNumber);
  // Tables and fragments are known now: they may lie in further dbspaces,
  // offline ones and backed-up ones. The backup dates are taken again here so
  // that they are the same between this refresh and the next backup-history
  // refresh as after it.
  qsCheckOfflineDbspacesForDatabases(serverNumber);
  qsRefreshDbBackupDate(serverNumber);
  qsCatalogReportsEnd(QS_REPORT_DATABASES);
  qsTrace(LOG_DEBUG, "Leave qsRefreshDbTables[%d].\n", serverNumber);
}

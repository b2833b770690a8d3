/*
** The tables below each database: read from the database's systables, sized
** from sysmaster's partition headers, and marked active from the partition
** arrays of the server's shared memory. The database refresh calls the
** refreshers in the order qsRefreshTableTable, qsRefreshFragmentTable,
** qsRefreshPartitionInfoForTable, qsRefreshActiveTableTable, with both
** request mutexes held, on a tree it has just rebuilt.
*/
#include <stdio.h>
#include <string.h>

#include <new>
#include <unordered_map>

#include "oslib/shm_layout.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/qsdbtb/qsdbtb.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_list.h"

/* Copies at most max characters of in, and a NUL, into out. */
template <size_t N>
static void qsCopyText(char (&out)[N], const char* in, size_t max = N - 1) {
  size_t n = strnlen(in, max < N - 1 ? max : N - 1);
  memcpy(out, in, n);
  out[n] = '\0';
}

static int qsTableTypeCode(char letter) {
  switch (letter) {
    case 'T': return QS_TABLE_TYPE_TABLE;
    case 'V': return QS_TABLE_TYPE_VIEW;
    case 'P': return QS_TABLE_TYPE_PRIVATE_SYNONYM;
    case 'S': return QS_TABLE_TYPE_SYNONYM;
    default: return QS_TABLE_TYPE_OTHER;
  }
}

static int qsLockLevelCode(char letter) {
  if (letter == 'B' || letter == 'P') return 1;
  return letter == 'R' ? 2 : 0;
}

/* A database the server has not let us read: a chunk of it is offline, it
** is open exclusively, or the server is gone. */
static int qsDatabaseClosedToUs(const DatabaseEntry* d) {
  return d->offline || d->state == QS_REL_STATE_OTHER || d->state == QS_REL_STATE_RESTRICTED ||
         d->state == QS_REL_STATE_UNAVAILABLE;
}

/* A table whose storage is its fragments. */
static int qsIsFragmentedTable(const TableEntry* t) {
  return t->partnum == 0 && t->row.qsTableType == QS_TABLE_TYPE_TABLE;
}

extern "C" void qsFreeTableList(DatabaseEntry* database) {
  qsInvalidateTableIndex();
  if (database == nullptr) return;
  TableEntry* t = database->tables;
  while (t != nullptr) {
    TableEntry* nextTable = t->next;
    FragmentEntry* f = t->fragmentList;
    while (f != nullptr) {
      FragmentEntry* nextFragment = f->next;
      delete f;
      f = nextFragment;
    }
    delete t->active;
    delete t;
    t = nextTable;
  }
  database->tables = nullptr;
}

extern "C" int qsTableListInDbspace(const DatabaseEntry* database, int dbspace) {
  for (const TableEntry* t = database != nullptr ? database->tables : nullptr; t != nullptr; t = t->next) {
    if ((int)QS_PARTNUM_DBSPACE(t->partnum) == dbspace) return 1;
    for (const FragmentEntry* f = t->fragmentList; f != nullptr; f = f->next)
      if ((int)QS_PARTNUM_DBSPACE(f->partn) == dbspace) return 1;
  }
  return 0;
}

extern "C" const char* qsGetDbspaceNameFromNumber(int serverNumber, int dbspaceNumber) {
  static char name[DBSP_NAME_LEN + 1];
  memset(name, 0, sizeof name);
  // Detached there is no name to find; entering the region would only count
  // a fault and try to re-attach for every table of the refresh.
  if (qsShmRoot(serverNumber) != nullptr && enable_signal(QS_TT_TABLE)) {
    qsGuardedRead(serverNumber, [&] {
      const char* rec = qsGetDbspaceInfoFromNumber(serverNumber, dbspaceNumber);
      if (rec == nullptr) return;
      memcpy(name, rec + DBSP_NAME, DBSP_NAME_LEN);
      name[DBSP_NAME_LEN] = '\0';
    });
    disable_signal();
    for (size_t n = strlen(name); n > 0 && name[n - 1] == ' '; n--) name[n - 1] = '\0';
  }
  qsTrace(LOG_DEBUG, "Leave qsGetDbspaceNameFromNumber: %s.\n", name);
  return name;
}

extern "C" char* qsGetDbspaceInfoFromNumber(int serverNumber, int dbspaceNumber) {
  const char* root = qsShmRoot(serverNumber);
  if (root == nullptr) return nullptr;
  int last = qsShmI16(root, ROOT_MAX_DBSPACE);
  for (int i = 0; i <= last && i < (int)SHM_MAX_DBSPACES; i++) {
    char* rec = static_cast<char*>(qsShmAddrField(root, ROOT_DBSPACE_TABLE + 4u * (uint32_t)i));
    if (rec != nullptr && qsShmI16(rec, DBSP_NUMBER) == dbspaceNumber) return rec;
  }
  return nullptr;
}

extern "C" void qsRefreshTableTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshTableTable[%d].\n", serverNumber);
  qsInvalidateTableIndex();
  SIB* sib = qsGetSib(serverNumber);
  int position = 0;
  for (DatabaseEntry* d = sib != nullptr ? sib->dbList : nullptr; d != nullptr; d = d->next) {
    position++;
    if (qsDatabaseClosedToUs(d)) continue;
    if (!esqlOpenDbTables(sib->serverName, d->name)) {
      d->tablesUnread = 1;
      continue;
    }
    TableEntry** tail = &d->tables;
    while (*tail != nullptr) tail = &(*tail)->next;
    for (const SystablesRow* s = esqlGetNextDbTable(); s != nullptr; s = esqlGetNextDbTable()) {
      // The catalog's own pseudo-rows carry a blank type or lock level.
      if (s->tabtype[0] == ' ' || s->locklevel[0] == ' ') continue;
      TableEntry* t = new (std::nothrow) TableEntry;
      if (t == nullptr) {
        qsTrace(LOG_MAJOR, "Error qsRefreshTableTable - No Memory.\n");
        esqlCloseDbTables();
        qsTrace(LOG_DEBUG, "Leave qsRefreshTableTable[%d].\n", serverNumber);
        return;
      }
      memset(t, 0, sizeof *t);
      qsTableRow& r = t->row;
      r.applIndex = QS_APPL_INDEX(serverNumber);
      r.rdbmsDbIndex = QS_DB_INDEX_BASE(serverNumber) + position;
      r.tabid = s->tabid;
      qsCopyText(r.qsTableName, s->tabname);
      qsCopyText(r.qsTableOwner, s->owner);
      r.qsTableType = qsTableTypeCode(s->tabtype[0]);
      r.qsTableLockLevel = qsLockLevelCode(s->locklevel[0]);
      if (qsSqlDateToAsc(s->created, r.qsTableCreated) != 0) qsCopyText(r.qsTableCreated, "\n");
      int dbspace = (int)QS_PARTNUM_DBSPACE(s->partnum);
      qsCopyText(r.qsTableFirstDbspace, dbspace != 0 ? qsGetDbspaceNameFromNumber(serverNumber, dbspace) : "none",
                 DBSP_NAME_LEN);
      r.qsTableRowSize = s->rowsize;
      r.qsTableRows = s->nrows;
      r.qsTableColumns = s->ncols;
      r.qsTableIndices = s->nindexes;
      t->partnum = (DWORD)s->partnum;
      *tail = t;
      tail = &t->next;
    }
  }
  qsTrace(LOG_DEBUG, "Leave qsRefreshTableTable[%d].\n", serverNumber);
}

extern "C" void qsRefreshPartitionInfoForTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshPartitionInfoForTable[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr || sib->dbList == nullptr || !esqlOpenSysmaster(sib->serverName)) {
    qsTrace(LOG_DEBUG, "Leave qsRefreshPartitionInfoForTable[%d].\n", serverNumber);
    return;
  }
  for (DatabaseEntry* d = sib->dbList; d != nullptr; d = d->next) {
    for (TableEntry* t = d->tables; t != nullptr; t = t->next) {
      qsTableRow& r = t->row;
      if (QS_PARTNUM_DBSPACE(t->partnum) != 0) {
        int32_t extents, allocated, used;
        // Without its header the rest of this database stays unsized.
        if (!qsGetTablePartition((int32_t)t->partnum, &extents, &allocated, &used)) break;
        r.qsTableExtents = extents;
        r.qsTablePagesAllocated = allocated;
        r.qsTablePagesUsed = used;
      } else if (qsIsFragmentedTable(t)) {
        r.qsTableExtents = r.qsTablePagesAllocated = r.qsTablePagesUsed = 0;
        for (FragmentEntry* f = t->fragmentList; f != nullptr; f = f->next) {
          int32_t extents, allocated, used;
          if (!qsGetTablePartition((int32_t)f->partn, &extents, &allocated, &used)) continue;
          f->row.qsFragmentExtents = extents;
          f->row.qsFragmentPagesAllocated = allocated;
          f->row.qsFragmentPagesUsed = used;
          r.qsTableExtents += extents;
          r.qsTablePagesAllocated += allocated;
          r.qsTablePagesUsed += used;
        }
      }
      d->pagesAllocated += (DWORD)r.qsTablePagesAllocated;
      d->pagesUsed += (DWORD)r.qsTablePagesUsed;
    }
  }
  esqlCloseCurrent();
  qsTrace(LOG_DEBUG, "Leave qsRefreshPartitionInfoForTable[%d].\n", serverNumber);
}

extern "C" void qsAddActiveTableInfo(TableEntry* table, const char* partition, FragmentEntry* fragment) {
  // Everything is read before anything is allocated, so a fault while
  // reading leaves nothing half made.
  ActiveTableInfo p;
  memset(&p, 0, sizeof p);
  uint16_t flags = qsShmU16(partition, PART_FLAGS);
  p.qsActiveTableUsers = qsShmI16(partition, PART_USERS);
  p.qsActiveTableLockRequests = (int32_t)qsShmU32(partition, PART_LOCK_REQUESTS);
  p.qsActiveTableLockWaits = (int32_t)qsShmU32(partition, PART_LOCK_WAITS);
  p.qsActiveTableLockTimeouts = (int32_t)qsShmU32(partition, PART_LOCK_TIMEOUTS);
  p.qsActiveTableIsamReads = (int32_t)qsShmU32(partition, PART_ISAM_READS);
  p.qsActiveTableIsamWrites = (int32_t)qsShmU32(partition, PART_ISAM_WRITES);
  p.qsActiveTableBufferReads = (int32_t)qsShmU32(partition, PART_BUFFER_READS);
  p.qsActiveTableBufferWrites = (int32_t)qsShmU32(partition, PART_BUFFER_WRITES);
  bool altering = (flags & PART_FLAGS_ALTERING) != 0;

  ActiveTableInfo* a = table->active;
  if (a == nullptr) {
    a = new (std::nothrow) ActiveTableInfo;
    if (a == nullptr) {
      qsTrace(LOG_FATAL, "Error qsAddActiveTableInfo: No Memory.\n");
      return;
    }
    *a = p;
    a->applIndex = table->row.applIndex;
    a->rdbmsDbIndex = table->row.rdbmsDbIndex;
    a->tabid = table->row.tabid;
    a->qsActiveTableStatus = p.qsActiveTableUsers != 0 ? 2 : 1;
    a->qsActiveTableIsBeingAltered = altering ? 1 : 2;
    table->active = a;
    if (fragment != nullptr) table->row.qsTableActiveFragments = 1;
  } else {
    if (p.qsActiveTableUsers != 0) a->qsActiveTableStatus = 2;
    if (altering) a->qsActiveTableIsBeingAltered = 1;
    // Sums wrap as the server's 32-bit counters do.
    auto add = [](int32_t& sum, int32_t v) { sum = (int32_t)((uint32_t)sum + (uint32_t)v); };
    add(a->qsActiveTableUsers, p.qsActiveTableUsers);
    add(a->qsActiveTableLockRequests, p.qsActiveTableLockRequests);
    add(a->qsActiveTableLockWaits, p.qsActiveTableLockWaits);
    add(a->qsActiveTableLockTimeouts, p.qsActiveTableLockTimeouts);
    add(a->qsActiveTableIsamReads, p.qsActiveTableIsamReads);
    add(a->qsActiveTableIsamWrites, p.qsActiveTableIsamWrites);
    add(a->qsActiveTableBufferReads, p.qsActiveTableBufferReads);
    add(a->qsActiveTableBufferWrites, p.qsActiveTableBufferWrites);
    if (fragment != nullptr) table->row.qsTableActiveFragments++;
  }
  if (fragment != nullptr) {
    fragment->row.qsFragmentIsamReads = p.qsActiveTableIsamReads;
    fragment->row.qsFragmentIsamWrites = p.qsActiveTableIsamWrites;
  }
}

namespace {

/* The partition records of the server's dbspaces, each dbspace's array read
** once per refresh: the first non-empty element of each partition number,
** as a walk of the array from its start finds it. */
struct QsOpenPartitions {
  int serverNumber;
  std::unordered_map<int, std::unordered_map<uint32_t, const char*>> byDbspace;

  /* The partition record of partnum, or null. Reads shared memory. */
  const char* find(uint32_t partnum) {
    int dbspace = (int)QS_PARTNUM_DBSPACE(partnum);
    auto it = byDbspace.find(dbspace);
    if (it == byDbspace.end()) {
      // Filled in place: a fault while reading the array skips no
      // destructor of ours.
      it = byDbspace.emplace(dbspace, std::unordered_map<uint32_t, const char*>()).first;
      std::unordered_map<uint32_t, const char*>& records = it->second;
      const char* rec = qsGetDbspaceInfoFromNumber(serverNumber, dbspace);
      const char* array = rec != nullptr ? static_cast<const char*>(qsShmAddrField(rec, DBSP_PARTITIONS_ADDR)) : nullptr;
      uint32_t count = rec != nullptr ? qsShmU32(rec, DBSP_PARTITION_COUNT) : 0;
      for (uint32_t i = 0; array != nullptr && i < count; i++) {
        const char* p = static_cast<const char*>(qsShmAddrField(array, 4u * i));
        if (p == nullptr) continue;
        uint32_t number = qsShmU32(p, PART_PARTNUM);
        records.emplace(number, p);
      }
    }
    auto found = it->second.find(partnum);
    return found == it->second.end() ? nullptr : found->second;
  }
};

}  // namespace

extern "C" void qsRefreshActiveTableTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshActiveTableTable[%d].\n", serverNumber);
  qsInvalidateTableIndex();
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr || !enable_signal(QS_TT_ACTIVE_TABLE)) return;
  QsOpenPartitions open{serverNumber, {}};
  // The state of the walk lives outside the guarded block, so that a fault
  // inside it leaves nothing behind but the tables not yet looked at.
  DatabaseEntry* d = sib->dbList;
  TableEntry* t = d != nullptr ? d->tables : nullptr;
  qsGuardedRead(serverNumber, [&] {
    for (; d != nullptr; d = d->next, t = d != nullptr ? d->tables : nullptr) {
      for (; t != nullptr; t = t->next) {
        delete t->active;
        t->active = nullptr;
        if (QS_PARTNUM_DBSPACE(t->partnum) != 0) {
          const char* p = open.find(t->partnum);
          if (p != nullptr) qsAddActiveTableInfo(t, p, t->fragmentList);
        } else if (qsIsFragmentedTable(t)) {
          for (FragmentEntry* f = t->fragmentList; f != nullptr; f = f->next) {
            const char* p = open.find(f->partn);
            if (p != nullptr) qsAddActiveTableInfo(t, p, f);
          }
        }
      }
    }
  });
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave qsRefreshActiveTableTable[%d].\n", serverNumber);
}

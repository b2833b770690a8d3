// The rows that describe the monitored server as a whole: applTable (from
// the SIB), rdbmsSrvTable (build constants), rdbmsSrvInfoTable and
// qsServerTable (from the root record), and the refresh of the SIB's
// association values.
#include <stdio.h>
#include <string.h>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "qssnmpapi/dandt.h"
#include "qssnmpapi/monitor.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "platform/base/text_cut.h"
#include "qssnmpapi/sib.h"

// Fills caller-owned row structures for one server and answers 1 for a filled row or 0 for none.
// QsGetApplRow and QsGetRdbmsSrvRow copy what the SIB already holds, so they work without touching
// shared memory. The other two getters resolve the index, pass enable_signal, read the live
// counters inside qsGuardedRead and finish with disable_signal. qsRefreshApplTable uses the same
// bracket but writes into the SIB, so the association columns of QsGetApplRow are as fresh as the
// last refresh.
template <size_t N>
static void qsCopyField(char (&out)[N], const char* in) {
  // N comes from the destination array itself, so the cut follows the size of each column. A plain
  // pointer as destination does not compile. A null source gives an empty string.
  qsCutText(out, N, in != nullptr ? in : "");
}

// The server of the index for a getter that answers whatever the status.
static const SIB* qsFindAnyServer(int applIndex, int searchType) {
  // The -1 is a mere start value: the number is used only after the lookup has answered exactly 1.
  int serverNumber = -1;
  return qsGetAnyApplIndex(applIndex, searchType, &serverNumber) == 1 ? qsGetSib(serverNumber) : nullptr;
}

// Returns 0 for a null row or an index without a server, and in both cases leaves the caller's row
// untouched.
extern "C" int QsGetApplRow(int applIndex, int searchType, applRow* row) {
  qsTrace(LOG_DEBUG, "QsGetApplRow [%d, %d, 0x%lx].\n", applIndex, searchType, (unsigned long)(uintptr_t)row);
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetApplRow - Null lvalue for applRow.\n");
    return 0;
  }
  const SIB* sib = qsFindAnyServer(applIndex, searchType);
  if (sib != nullptr) {
    row->applIndex = QS_APPL_INDEX(sib->serverNumber);
    qsCopyField(row->applName, sib->serverName);
    // Set explicitly, so that old contents of the caller's buffer do not show up as a directory
    // name.
    row->applDirectoryName[0] = '\0';
    qsCopyField(row->applVersion, sib->version);
    row->applUptime = sib->upSince;
    // The status is not probed here. It is the value stored in the SIB, which qsCheckServerStatus
    // replaces at the end of a transition.
    row->applOperStatus = sib->status;
    row->applLastChange = sib->lastChange;
    row->applInboundAssociations = sib->inboundAssocs;
    // The outbound columns are constants, here and below; the SIB supplies the inbound side.
    row->applOutboundAssociations = 0;
    row->applAccumulatedInboundAssociations = sib->accInboundAssocs;
    row->applAccumulatedOutboundAssociations = 0;
    row->applLastInboundActivity = sib->lastInboundActivity;
    row->applLastOutboundActivity = 0;
    row->applRejectedInboundAssociations = sib->rejectedInboundAssocs;
    row->applFailedOutboundAssociations = 0;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetApplRow - %s.\n", sib != nullptr ? "Ok" : "Nok");
  return sib != nullptr ? 1 : 0;
}

// Uses the same lookup as QsGetApplRow, so a server that is down still gets its row. Texts longer
// than their column are cut by qsCopyField.
extern "C" int QsGetRdbmsSrvRow(int applIndex, int searchType, rdbmsSrvRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsSrvRow[%d, %d, 0x%lx.\n", applIndex, searchType, (unsigned long)(uintptr_t)row);
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsSrvRow - Null lvalue for rdbmsSrvRow.\n");
    return 0;
  }
  const SIB* sib = qsFindAnyServer(applIndex, searchType);
  if (sib != nullptr) {
    row->applIndex = QS_APPL_INDEX(sib->serverNumber);
    qsCopyField(row->rdbmsSrvPrivateMibOID, sib->privateMibOid);
    qsCopyField(row->rdbmsSrvVendorName, sib->vendorName);
    qsCopyField(row->rdbmsSrvProductName, sib->productName);
    qsCopyField(row->rdbmsSrvContact, sib->contact);
  }
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsSrvRow - %s.\n", sib != nullptr ? "Ok" : "Nok");
  return sib != nullptr ? 1 : 0;
}

extern "C" int QsGetRdbmsSrvInfoRow(int applIndex, int searchType, rdbmsSrvInfoRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsSrvInfoRow[%d, %d, 0x%lx.\n", applIndex, searchType,
          (unsigned long)(uintptr_t)row);
  // Declared ahead of the checks, so its scope covers every return path below.
  QsGetterCall call;
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsSrvInfoRow - Null lvalue for rdbmsSrvInfoRow.\n");
    return 0;
  }
  int serverNumber = -1;
  if (qsGetApplIndex(applIndex, searchType, &serverNumber) != 1) {
    qsTrace(LOG_DEBUG, "Leave QsGetRdbmsSrvInfoRow - %s.\n", "Nok");
    return 0;
  }
  // A refusal returns without disable_signal; once this call has succeeded, the function must go
  // on to the disable_signal below.
  if (!enable_signal(QS_TT_RDBMS_SRV_INFO)) return 0;
  row->applIndex = QS_APPL_INDEX(serverNumber);
  // The root pointer is fetched inside the guarded block and every read through it stays there,
  // because access to the server's shared memory can fault.
  qsGuardedRead(serverNumber, [&] {
    const char* root = qsShmRoot(serverNumber);
    // The time is copied by length, not as a string, so a zero byte within it does not end the
    // copy. Clearing the field first leaves zeros behind the copied bytes if the field is longer.
    memset(row->rdbmsSrvInfoStartupTime, 0, sizeof row->rdbmsSrvInfoStartupTime);
    memcpy(row->rdbmsSrvInfoStartupTime, qsDAndT2Snmp(qsShmU32(root, ROOT_START_TIME)), QS_DANDT_LONG);
    // Commits and rollbacks both count as finished: 900 commits and 25 rollbacks give 925.
    row->rdbmsSrvInfoFinishedTransactions = qsShmU32(root, ROOT_COMMITS) + qsShmU32(root, ROOT_ROLLBACKS);
    row->rdbmsSrvInfoDiskReads = qsShmU32(root, ROOT_DISK_READS);
    row->rdbmsSrvInfoDiskWrites = qsShmU32(root, ROOT_DISK_WRITES);
    row->rdbmsSrvInfoLogicalReads = qsShmU32(root, ROOT_BUFFER_READS);
    row->rdbmsSrvInfoLogicalWrites = qsShmU32(root, ROOT_BUFFER_WRITES);
    row->rdbmsSrvInfoPageWrites = qsShmU32(root, ROOT_PAGE_WRITES);
    row->rdbmsSrvInfoPageReads = qsShmU32(root, ROOT_PAGE_READS);
    row->rdbmsSrvInfoDiskOutOfSpaces = qsShmU32(root, ROOT_DISK_OUT_OF_SPACE);
    row->rdbmsSrvInfoHandledRequests = qsShmU32(root, ROOT_HANDLED_REQUESTS);
    row->rdbmsSrvInfoHighwaterInboundAssociations = qsShmU32(root, ROOT_HIGHWATER_INBOUND_ASSOCS);
    row->rdbmsSrvInfoMaxInboundAssociations = qsShmU32(root, ROOT_MAX_INBOUND_ASSOCS);
    const void* network = qsShmAddrField(root, ROOT_NETWORK_ADDR);
    row->rdbmsSrvInfoRequestRecvs = qsShmU32(network, NET_RECEIVES);
    row->rdbmsSrvInfoRequestSends = qsShmU32(network, NET_SENDS);
  });
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsSrvInfoRow - %s.\n", "Ok");
  return 1;
}

// qsServerMode from the server mode: 0..6 map to 1..7, recovery that is
// finishing shows as 8, anything else as the mode plus 2.
static int32_t qsServerModeCode(const char* root) {
  // Reads shared memory, so it must be called from within a guarded block, as QsGetServerRow does.
  int mode = qsShmI16(root, ROOT_MODE);
  // Handled before the range mapping because this mode alone has two results. State 3 with a count
  // of 0 means finishing; a missing recovery record counts as still recovering. qsStatusFromMode
  // applies the same test to call the server up, so the two must change together.
  if (mode == SHM_MODE_RECOVERING) {
    const void* recovery = qsShmAddrField(root, ROOT_RECOVERY_ADDR);
    if (recovery != nullptr && qsShmI32(recovery, RECOV_STATE) == 3 && qsShmI32(recovery, RECOV_COUNT) == 0)
      return 8;
    return 3;
  }
  if (mode >= 0 && mode <= 6) return mode + 1;
  // Adding 2 instead of 1 keeps clear of the 8 used above: mode 6 gives 7, but mode 7 gives 9.
  return mode + 2;
}

extern "C" int QsGetServerRow(int applIndex, int searchType, qsServerRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetServerRow[%d, 0x%x, 0x%x].\n", applIndex, (unsigned)searchType,
          (unsigned)(uintptr_t)row);
  QsGetterCall call;
  // Search types other than exact and next are rejected before the index lookup runs.
  if (row == nullptr || (searchType != SEARCH_EXACT && searchType != SEARCH_NEXT)) {
    qsTrace(LOG_MAJOR, "Leave QsGetServerRow - Bad Parameters.");
    return 0;
  }
  int serverNumber = -1;
  if (qsGetUpqApplIndex(applIndex, searchType, &serverNumber) != 1) {
    qsTrace(LOG_DEBUG, "Exit QsGetServerRow: No Row.\n");
    return 0;
  }
  qsTrace(LOG_DEBUG, "Enter QsGetServerRow: Got Row.\n");
  if (!enable_signal(QS_TT_SERVER)) return 0;
  row->applIndex = QS_APPL_INDEX(serverNumber);
  qsGuardedRead(serverNumber, [&] {
    const char* root = qsShmRoot(serverNumber);
    const void* process = qsShmAddrField(root, ROOT_PROCESS_ADDR);
    const void* network = qsShmAddrField(root, ROOT_NETWORK_ADDR);
    const void* memsize = qsShmAddrField(root, ROOT_MEMSIZE_ADDR);
    // The size record named by the root is preferred and the resident header is the fallback. If
    // neither exists, the three memory columns below become 0.
    if (memsize == nullptr) memsize = ntShmResidentHeader();
    row->qsServerMode = qsServerModeCode(root);
    // SNMP truth values: 1 is true, 2 is false.
    row->qsServerCheckpointInProgress = qsShmU16(root, ROOT_CKPT_FLAG) != 0 ? 1 : 2;
    row->qsServerPageSize = qsShmI16(root, ROOT_PAGE_SIZE);
    row->qsServerThreads = qsShmU32(root, ROOT_THREADS);
    row->qsServerVPs = qsShmU32(process, PROC_VPS);
    // The division is done unsigned, before the conversion to a signed column. A size of
    // 3221225472 becomes 3145728; converted first, it would turn negative.
    row->qsServerVirtualMemory = memsize != nullptr ? (int32_t)(qsShmU32(memsize, RESHDR_VIRTUAL_SIZE) / 1024u) : 0;
    row->qsServerResidentMemory = memsize != nullptr ? (int32_t)(qsShmU32(memsize, RESHDR_RESIDENT_SIZE) / 1024u) : 0;
    row->qsServerMessageMemory = memsize != nullptr ? (int32_t)(qsShmU32(memsize, RESHDR_MESSAGE_SIZE) / 1024u) : 0;
    // Commits and rollbacks are part of this total, next to opens, starts, reads and writes.
    row->qsServerIsamCalls = qsShmU32(root, ROOT_ISAM_OPENS) + qsShmU32(root, ROOT_ISAM_STARTS) +
                             qsShmU32(root, ROOT_ISAM_READS) + qsShmU32(root, ROOT_ISAM_WRITES) +
                             qsShmU32(root, ROOT_COMMITS) + qsShmU32(root, ROOT_ROLLBACKS);
    row->qsServerLatchWaits = qsShmU32(process, PROC_LATCH_WAITS);
    row->qsServerLockRequests = qsShmU32(root, ROOT_LOCK_REQUESTS);
    row->qsServerLockWaits = qsShmU32(root, ROOT_LOCK_WAITS);
    row->qsServerBufferWaits = qsShmU32(root, ROOT_BUFFER_WAITS);
    row->qsServerCheckpointWaits = qsShmU32(root, ROOT_CKPT_WAITS);
    row->qsServerDeadLocks = qsShmU32(root, ROOT_DEADLOCKS);
    row->qsServerLockTimeouts = qsShmU32(root, ROOT_LOCK_TIMEOUTS);
    row->qsServerCheckpoints = qsShmU32(root, ROOT_CHECKPOINTS);
    row->qsServerLogicalLogRecords = qsShmU32(root, ROOT_LLOG_RECORDS);
    row->qsServerLogicalLogPageWrites = qsShmU32(root, ROOT_LLOG_PAGE_WRITES);
    row->qsServerLogicalLogWrites = qsShmU32(root, ROOT_LLOG_WRITES);
    row->qsServerBufferFlushes = qsShmU32(root, ROOT_BUFFER_FLUSHES);
    row->qsServerForegroundWrites = qsShmU32(root, ROOT_FOREGROUND_WRITES);
    row->qsServerLRUWrites = qsShmU32(root, ROOT_LRU_WRITES);
    row->qsServerChunkWrites = qsShmU32(root, ROOT_CHUNK_WRITES);
    row->qsServerReadAheadPages = qsShmU32(root, ROOT_READAHEAD_DATA) + qsShmU32(root, ROOT_READAHEAD_INDEX) +
                                  qsShmU32(root, ROOT_READAHEAD_IDXDATA);
    row->qsServerReadAheadPagesUsed = qsShmU32(root, ROOT_READAHEAD_USED);
    row->qsServerSequentialScans = qsShmU32(root, ROOT_SEQ_SCANS);
    // No counter for memory sorts is read; they are what remains of all sorts after the disk
    // sorts. 500 sorts with 20 on disk give 480.
    row->qsServerMemorySorts = qsShmU32(root, ROOT_SORTS) - qsShmU32(root, ROOT_DISK_SORTS);
    row->qsServerDiskSorts = qsShmU32(root, ROOT_DISK_SORTS);
    row->qsServerMaxSortSpace = (int32_t)qsShmU32(root, ROOT_MAX_SORT_SPACE);
    row->qsServerNetworkReads = qsShmU32(network, NET_RECEIVES);
    row->qsServerNetworkWrites = qsShmU32(network, NET_SENDS);
    const void* dss = qsShmAddrField(root, ROOT_DSS_ADDR);
    // The DSS record is optional, and without it the column is 0.
    row->qsServerPDQCalls = dss != nullptr ? qsShmU32(dss, DSS_PDQ_CALLS) + qsShmU32(dss, DSS_QUERIES) : 0;
  });
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave QsGetServerRow: Found %d.\n", serverNumber);
  return 1;
}

// Without a SIB, or when enable_signal refuses, the old values stay in the SIB and the caller is
// not told.
extern "C" void qsRefreshApplTable(int serverNumber) {
  qsTrace(LOG_DEBUG, "Enter qsRefreshApplTable[%d].\n", serverNumber);
  SIB* sib = qsGetSib(serverNumber);
  if (sib == nullptr || !enable_signal(QS_TT_APPL)) return;
  qsGuardedRead(serverNumber, [&] {
    const char* root = qsShmRoot(serverNumber);
    sib->inboundAssocs = qsShmU32(root, ROOT_INBOUND_ASSOCS);
    sib->accInboundAssocs = qsShmU32(root, ROOT_ACC_INBOUND_ASSOCS);
    const void* network = qsShmAddrField(root, ROOT_NETWORK_ADDR);
    const void* listen = qsShmAddrField(network, NET_LISTEN_ADDR);
    sib->rejectedInboundAssocs = qsShmU32(listen, NETLISTEN_REJECTED);
    // Stays 0 when the server has recorded no inbound activity or when qsSetClockBase could not
    // establish a base.
    sib->lastInboundActivity = 0;
    DWORD lastInbound = qsShmU32(root, ROOT_LAST_INBOUND_TIME);
    // Converts server seconds to the agent's uptime in hundredths. If the server clock showed 5000
    // at agent uptime 20000, the base is (5000 - 200) * 100 = 480000; activity at server second
    // 5030 then gives 503000 - 480000 = 23000. The product may wrap at 2^32, but the base is taken
    // with the same modulus, so the difference still holds.
    if (sib->clockBase != 0 && lastInbound != 0) sib->lastInboundActivity = lastInbound * 100u - sib->clockBase;
  });
  disable_signal();
  qsTrace(LOG_DEBUG, "Leave qsRefreshApplTable[%d].\n", serverNumber);
}

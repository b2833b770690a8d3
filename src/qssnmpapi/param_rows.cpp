/*
** Server parameter rows: rdbmsSrvParamTable, one row per configuration
** parameter value, and rdbmsSrvLimitedResourceTable, one row per limited
** resource, both indexed by the server's application index and a name (the
** parameter table also by a sub-index). Both getters check their arguments
** and find the server, up only, first; both find nothing while the server
** has no parsed configuration (configParams).
*/
#include <stdio.h>
#include <string.h>

#include <vector>

#include "oslib/nt_shm.h"
#include "oslib/shm_layout.h"
#include "qssnmpapi/getter_args.h"
#include "qssnmpapi/param_catalog.h"
#include "qssnmpapi/qstrace.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/shm_access.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/storage_index.h"
#include "qssnmpapi/text_copy.h"

#define QS_PARAM_STR2(x) #x
#define QS_PARAM_STR(x) QS_PARAM_STR2(x)
/* rdbmsSrvParamID and rdbmsSrvLimitedResourceID: the vendor's arc. */
#define QS_VENDOR_OID_TEXT ".1.3.6.1.4.1." QS_PARAM_STR(QS_VENDOR_ENTERPRISE_ARC)

/* Name text as the trace lines print it, also when it is missing. */
static const char* qsTraceName(const char* name) { return name != nullptr ? name : "(null)"; }

/* The order of the index (applIndex, name of nameLength bytes) against
** (ownIndex, entry of entryLength bytes): negative when it comes first, 0
** when equal, positive after. Names order by length first, then by their
** bytes. */
static long qsIndexOrder(int applIndex, const char* name, size_t nameLength, int ownIndex, const char* entry,
                         size_t entryLength) {
  if (applIndex != ownIndex) return (long)applIndex - (long)ownIndex;
  size_t a = nameLength, b = entryLength;
  if (a != b) return a < b ? -1 : 1;
  return memcmp(name, entry, a);
}

/* The lengths of the parameter names, in catalog order: the search compares
** the asked name's length with every entry before it. */
static const size_t* qsParamNameLengths() {
  static const std::vector<size_t> lengths = [] {
    std::vector<size_t> n(srvParamCatalogCount);
    for (size_t i = 0; i < srvParamCatalogCount; i++) n[i] = strlen(srvParamCatalog[i].name);
    return n;
  }();
  return lengths.data();
}

/* A signed field of 1, 2 or 4 bytes. */
static long qsSignedField(const char* field, size_t size) {
  if (size == 1) return *reinterpret_cast<const int8_t*>(field);
  int16_t v16;
  int32_t v32;
  if (size == 2) {
    memcpy(&v16, field, sizeof v16);
    return v16;
  }
  memcpy(&v32, field, sizeof v32);
  return v32;
}

/* The names of the DBSPACETEMP list, split at ",", ":" and blanks (runs of
** them count as one; empty pieces do not count). Up to max pieces are
** stored in pieces (each at most 254 characters); returns the count. */
static int qsSplitDbspaceTemp(const char* text, char (*pieces)[QS_CFG_LIST_LEN + 1], int max) {
  int count = 0;
  const char* p = text;
  while (*p != '\0') {
    p += strspn(p, ",: ");
    size_t n = strcspn(p, ",: ");
    if (n == 0) break;
    if (count < max) snprintf(pieces[count], QS_CFG_LIST_LEN + 1, "%.*s", (int)n, p);
    count++;
    p += n;
  }
  return count;
}

/* Scratch for the split list: one for the process, as the getters are
** serialised by the request mutexes. */
static char dbspaceTempPieces[QS_CFG_LIST_LEN / 2 + 1][QS_CFG_LIST_LEN + 1];
#define QS_MAX_TEMP_PIECES ((int)(sizeof dbspaceTempPieces / sizeof dbspaceTempPieces[0]))

/* The number of rows (sub-indexes) of a parameter. */
static int qsParamRowCount(const QsSrvParam& p, const ServerConfig* cfg) {
  switch (p.rule) {
    case QS_PV_NETTYPE:
      return cfg->netTypeWritten.count < 0 ? 0
             : cfg->netTypeWritten.count > QS_CFG_MAX_NETTYPES ? QS_CFG_MAX_NETTYPES
                                                                : cfg->netTypeWritten.count;
    case QS_PV_ALIASES: {
      int n = 0;
      while (n < QS_CFG_MAX_ALIASES && cfg->dbServerAliases[n][0] != '\0') n++;
      return n;
    }
    case QS_PV_DBSPACETEMP:
      return qsSplitDbspaceTemp(cfg->dbSpaceTemp, dbspaceTempPieces, QS_MAX_TEMP_PIECES);
    default:
      return 1;
  }
}

/* One NETTYPE entry as written: protocol, poll threads, connections and
** class, a bare "," for each number or class not given. */
static void qsNetTypeText(const NetTypeEntry& e, char* out, size_t size) {
  char poll[16] = "", conn[16] = "";
  if (e.pollThreads != -1) snprintf(poll, sizeof poll, "%d", (int)e.pollThreads);
  if (e.connections != -1) snprintf(conn, sizeof conn, "%d", (int)e.connections);
  const char* cls = e.vpClass == -1 ? "" : e.vpClass == QS_NETTYPE_CLASS_CPU ? "CPU" : "NET";
  snprintf(out, size, "%s,%s,%s,%s", e.protocol, poll, conn, cls);
}

/* The value text of sub-index subIndex (1..row count) of a parameter. */
static void qsParamValue(const QsSrvParam& p, const ServerConfig* cfg, int subIndex, char* out, size_t size) {
  const char* field = reinterpret_cast<const char*>(cfg) + p.offset;
  out[0] = '\0';
  switch (p.rule) {
    case QS_PV_DECIMAL:
      qsDecimalText(out, size, qsSignedField(field, p.size));
      break;
    case QS_PV_DECIMAL_OR_NONE: {
      long v = qsSignedField(field, p.size);
      if (v != -1) qsDecimalText(out, size, v);
      break;
    }
    case QS_PV_UNSIGNED: {
      uint32_t v;
      memcpy(&v, field, sizeof v);
      qsDecimalText(out, size, v);
      break;
    }
    case QS_PV_TEXT:
      qsCopyTextN(out, size, field, p.size);
      break;
    case QS_PV_NETTYPE:
      qsNetTypeText(cfg->netTypeWritten.entries[subIndex - 1], out, size);
      break;
    case QS_PV_ALIASES:
      qsCopyText(out, size, cfg->dbServerAliases[subIndex - 1]);
      break;
    case QS_PV_DBSPACETEMP:
      if (qsSplitDbspaceTemp(cfg->dbSpaceTemp, dbspaceTempPieces, QS_MAX_TEMP_PIECES) >= subIndex)
        qsCopyText(out, size, dbspaceTempPieces[subIndex - 1]);
      break;
  }
}

extern "C" int QsGetRdbmsSrvParamRow(int applIndex, const char* name, int subIndex, int searchType,
                                     rdbmsSrvParamRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetRdbmsSrvParamRow[%d, %s, %d, %d,0x%lx.\n", applIndex, qsTraceName(name), subIndex,
          searchType, qsTraceAddress(row));
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsSrvParamRow - Null lvalue for rdbmsSrvParamRow.\n");
    return 0;
  }
  if (name == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetRdbmsSrvParamRow - Null lvalue for param name.\n");
    return 0;
  }
  int server;
  int found = qsGetApplIndex(applIndex, searchType, &server);
  const SIB* sib = found == 1 ? qsGetSib(server) : nullptr;
  if (found != 1 || sib == nullptr || sib->configParams == nullptr) {
    qsTrace(LOG_DEBUG, "Leave QsGetRdbmsSrvParamRow - Nok.\n");
    return found != 1 ? found : 0;
  }
  const ServerConfig* cfg = sib->configParams;
  int own = QS_APPL_INDEX(server);
  if (subIndex < 1) subIndex = 1;
  size_t nameLength = strlen(name);
  const size_t* lengths = qsParamNameLengths();
  // The catalog is in index order, so the entries the index comes after are
  // a leading run: start after it (found by halving) instead of passing
  // over each.
  size_t low = 0, high = srvParamCatalogCount;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (qsIndexOrder(applIndex, name, nameLength, own, srvParamCatalog[mid].name, lengths[mid]) > 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  for (size_t i = low; i < srvParamCatalogCount; i++) {
    const QsSrvParam& p = srvParamCatalog[i];
    long d = qsIndexOrder(applIndex, name, nameLength, own, p.name, lengths[i]);
    if (d > 0) continue;
    int rows = qsParamRowCount(p, cfg);
    if (!((d == 0 && subIndex <= rows) || (searchType == SEARCH_NEXT && d < 0 && rows != 0))) continue;
    int sub = d == 0 ? subIndex : 1;
    row->applIndex = own;
    qsCopyText(row->rdbmsSrvParamName, sizeof row->rdbmsSrvParamName, p.name);
    row->rdbmsSrvParamSubIndex = sub;
    qsCopyText(row->rdbmsSrvParamID, sizeof row->rdbmsSrvParamID, QS_VENDOR_OID_TEXT);
    qsParamValue(p, cfg, sub, row->rdbmsSrvParamCurrValue, sizeof row->rdbmsSrvParamCurrValue);
    qsCopyText(row->rdbmsSrvParamComment, sizeof row->rdbmsSrvParamComment, p.comment);
    return 1;
  }
  qsTrace(LOG_DEBUG, "Leave QsGetRdbmsSrvParamRow - Nok.\n");
  return 0;
}

/* ---- limited resources ---- */

/* Chunks in use: table slots 1..2047 holding a record whose first word is
** not 0. */
static int32_t qsChunksInUse(const char* root) {
  int32_t n = 0;
  for (int c = 1; c < (int)SHM_MAX_CHUNKS; c++) {
    const char* rec = qsShmTableRecord(root, ROOT_CHUNK_TABLE, SHM_MAX_CHUNKS, c);
    if (rec != nullptr && qsShmI16(rec, CHUNK_NUMBER) != 0) n++;
  }
  return n;
}

/* Dbspaces in use: slots 0..highest holding a record whose number is above 0. */
static int32_t qsDbspacesInUse(const char* root) {
  int32_t n = 0;
  int highest = qsShmI16(root, ROOT_MAX_DBSPACE);
  for (int d = 0; d <= highest && d < (int)SHM_MAX_DBSPACES; d++) {
    const char* rec = qsShmTableRecord(root, ROOT_DBSPACE_TABLE, SHM_MAX_DBSPACES, d);
    if (rec != nullptr && qsShmI16(rec, DBSP_NUMBER) > 0) n++;
  }
  return n;
}

/* The memory header: the record the root names, else the resident header. */
static const char* qsMemoryHeader(const char* root) {
  const char* header = static_cast<const char*>(qsShmAddrField(root, ROOT_MEMSIZE_ADDR));
  return header != nullptr ? header : static_cast<const char*>(ntShmResidentHeader());
}

/* One figure of a limited-resource row; reads the server's memory. */
static int32_t qsFigure(const QsFigure& f, const ServerConfig* cfg, const char* root) {
  const char* dss = static_cast<const char*>(qsShmAddrField(root, ROOT_DSS_ADDR));
  int32_t v;
  switch (f.source) {
    case QS_FIG_CONFIG:
    case QS_FIG_CONFIG_OR_ZERO:
      memcpy(&v, reinterpret_cast<const char*>(cfg) + f.value, sizeof v);
      return f.source == QS_FIG_CONFIG_OR_ZERO && v == -1 ? 0 : v;
    case QS_FIG_CONSTANT:
      return (int32_t)f.value;
    case QS_FIG_ROOT:
      return qsShmI32(root, (uint32_t)f.value);
    case QS_FIG_DSS:
      return dss != nullptr ? qsShmI32(dss, (uint32_t)f.value) : 0;
    case QS_FIG_DSS_KBYTES:
      return dss != nullptr ? qsShmI32(dss, (uint32_t)f.value) / 1024 : 0;
    case QS_FIG_MEMORY_HEADER: {
      const char* header = qsMemoryHeader(root);
      return header != nullptr ? qsShmI32(header, (uint32_t)f.value) : 0;
    }
    case QS_FIG_CHUNKS_IN_USE:
      return qsChunksInUse(root);
    case QS_FIG_DBSPACES_IN_USE:
      return qsDbspacesInUse(root);
    case QS_FIG_MEMORY_IN_USE: {
      const char* header = qsMemoryHeader(root);
      if (header == nullptr || ntShmAttachCount() == 0) return 0;
      uint32_t bytes = qsShmU32(header, RESHDR_RESIDENT_SIZE) + qsShmU32(header, RESHDR_VIRTUAL_SIZE) +
                       qsShmU32(header, RESHDR_MESSAGE_SIZE);
      return (int32_t)(bytes >> 10);
    }
    case QS_FIG_ZERO:
      break;
  }
  return 0;
}

extern "C" int QsGetSrvLimitedResourceRow(int applIndex, const char* name, int searchType,
                                          rdbmsSrvLimitedResourceRow* row) {
  qsTrace(LOG_DEBUG, "Enter QsGetSrvLimitedResourceRow[%d, %s, %d, 0x%lx.\n", applIndex, qsTraceName(name),
          searchType, qsTraceAddress(row));
  QsGetterCall call;
  if (row == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetSrvLimitedResourceRow - Null lvalue for row.\n");
    return 0;
  }
  if (name == nullptr) {
    qsTrace(LOG_MAJOR, "Error QsGetSrvLimitedResourceRow - Null lvalue for param name.\n");
    return 0;
  }
  int server;
  int found = qsGetApplIndex(applIndex, searchType, &server);
  const SIB* sib = found == 1 ? qsGetSib(server) : nullptr;
  if (found != 1 || sib == nullptr || sib->configParams == nullptr) {
    qsTrace(LOG_DEBUG, "Leave QsGetSrvLimitedResourceRow - Nok.\n");
    return found != 1 ? found : 0;
  }
  const ServerConfig* cfg = sib->configParams;
  int own = QS_APPL_INDEX(server);
  // The first resource at or after the name; one whose figures cannot be
  // read is not answered (a row with some figures of this resource and some
  // left from another would be wrong in a way no manager could tell), and a
  // walk goes on with the next.
  const QsLimitedResource* entry = nullptr;
  int32_t limit = 0, current = 0, highwater = 0, failures = 0;
  size_t nameLength = strlen(name);
  for (size_t i = 0; i < srvLimitedResourceCatalogCount && entry == nullptr; i++) {
    const char* entryName = srvLimitedResourceCatalog[i].name;
    long d = qsIndexOrder(applIndex, name, nameLength, own, entryName, strlen(entryName));
    if (!(d == 0 || (searchType == SEARCH_NEXT && d < 0))) continue;
    const QsLimitedResource* e = &srvLimitedResourceCatalog[i];
    if (!enable_signal(QS_TT_RDBMS_SRV_LIMITED_RESOURCE)) return 0;
    int filled = qsGuardedRead(server, [&] {
      const char* root = qsShmRoot(server);
      limit = qsFigure(e->limit, cfg, root);
      current = qsFigure(e->current, cfg, root);
      highwater = qsFigure(e->highwater, cfg, root);
      failures = qsFigure(e->failures, cfg, root);
    });
    disable_signal();
    if (filled) entry = e;
    else if (searchType == SEARCH_EXACT) break;
  }
  if (entry == nullptr) {
    qsTrace(LOG_DEBUG, "Leave QsGetSrvLimitedResourceRow - %s.\n", "Nok");
    return 0;
  }
  row->applIndex = own;
  qsCopyText(row->rdbmsSrvLimitedResourceName, sizeof row->rdbmsSrvLimitedResourceName, entry->name);
  qsCopyText(row->rdbmsSrvLimitedResourceID, sizeof row->rdbmsSrvLimitedResourceID, QS_VENDOR_OID_TEXT);
  row->rdbmsSrvLimitedResourceLimit = limit;
  row->rdbmsSrvLimitedResourceCurrent = current;
  row->rdbmsSrvLimitedResourceHighwater = highwater;
  row->rdbmsSrvLimitedResourceFailures = failures;
  qsCopyText(row->rdbmsSrvLimitedResourceDescription, sizeof row->rdbmsSrvLimitedResourceDescription,
             entry->description);
  qsTrace(LOG_DEBUG, "Leave QsGetSrvLimitedResourceRow - %s.\n", "Ok");
  return 1;
}

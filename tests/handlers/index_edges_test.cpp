// Every table handler at the edges of the index space: instances 0, 2^31-1,
// 2^31 and 2^32-1 in every index position (and in a name's characters),
// whole and cut short after that position, for GET and GET-NEXT, against
// the getters' double holding a few known rows per table.
//
// The expectation is computed from the rows alone, in OID order: a GET
// answers exactly the instance it names when that row exists and nothing
// otherwise; a GET-NEXT answers the first row after the request, and
// nothing only when no row follows. The same requests then go through
// ProcessPDURequest, where a GET-NEXT must answer the first served name
// after the request over every column of every table.
#include <string.h>

#include <algorithm>
#include <set>

#include "agent/request.h"
#include "handler_fixture.h"

namespace qstest {
namespace {

constexpr int GET = SNMP_PDU_GET;
constexpr int NEXT = SNMP_PDU_GETNEXT;
const UINT A = kAppl;
using Ids = std::vector<UINT>;

const UINT kEdges[] = {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
// For a name's characters also one that only its low byte would make a row's.
const UINT kCharEdges[] = {0u, 'S' + 256u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

// One table: a column it serves, its getter(s) in the double, its index
// shape ('i' an integer, 's' a length-prefixed name), and its rows in
// instance order. Tables without a getter never have rows.
struct EdgeTable {
  const char* column;
  std::vector<const char*> getters;
  const char* shape;
  std::vector<fake::Key> rows;
};

std::vector<EdgeTable> edgeTables() {
  using fake::stringKey;
  return {
      {"applName", {"QsGetApplRow"}, "i", {{A}}},
      {"assocRemoteApplication", {}, "ii", {}},
      {"rdbmsDbName", {"QsGetRdbmsDbRow"}, "i", {{5}, {6}}},
      {"rdbmsDbInfoVersion", {"QsGetRdbmsDbInfoRow"}, "i", {{5}, {6}}},
      {"rdbmsDbParamID", {}, "isi", {}},
      {"rdbmsDbLimitedResourceLimit", {}, "is", {}},
      {"rdbmsSrvContact", {"QsGetRdbmsSrvRow"}, "i", {{A}}},
      {"rdbmsSrvInfoDiskReads", {"QsGetRdbmsSrvInfoRow"}, "i", {{A}}},
      {"rdbmsSrvParamCurrValue",
       {"QsGetRdbmsSrvParamRow"},
       "isi",
       {stringKey({A}, "LRUS", {1}), stringKey({A}, "LRUS", {2}), stringKey({A}, "LOCKS", {1})}},
      {"rdbmsSrvLimitedResourceLimit",
       {"QsGetSrvLimitedResourceRow"},
       "is",
       {stringKey({A}, "LOCKS"), stringKey({A}, "CHUNKS")}},
      {"rdbmsRelState", {"QsGetRdbmsRelRow"}, "ii", {{5, A}, {6, A}}},
      {"qsServerMode", {"QsGetServerRow"}, "i", {{A}}},
      {"qsDatabaseUsers", {"QsGetDatabaseRow"}, "ii", {{A, 5}, {A, 6}}},
      {"qsTableName", {"QsGetTableRow"}, "iii", {{A, 5, 100}, {A, 5, 101}, {A, 6, 100}}},
      {"qsActiveTableUsers", {"QsGetActiveTableRow"}, "iii", {{A, 5, 100}, {A, 6, 102}}},
      {"qsFragmentType", {"QsGetFragmentRow"}, "iiii", {{A, 5, 100, 1}, {A, 5, 100, 2}, {A, 6, 101, 1}}},
      {"qsDbspaceName", {"QsGetDbspaceRow"}, "ii", {{A, 1}, {A, 2}}},
      {"qsChunkFileName", {"QsGetChunkRow", "QsGetChunkMirrorInfoRow"}, "iii", {{A, 1, 1}, {A, 1, 2}, {A, 2, 1}}},
      {"qsLogicalLogID", {"QsGetLogicalLogRow", "QsGetLogicalLogFillTime"}, "ii", {{A, 1}, {A, 3}}},
      {"qsPhysicalLogDbspace", {"QsGetPhysicalLogRow"}, "i", {{A}}},
      {"qsSessionUserName", {"QsGetSessionRow"}, "ii", {{A, 7}, {A, 9}}},
      {"qsLockType", {"QsGetLockRow"}, "iii", {{A, 7, 1}, {A, 7, 2}, {A, 9, 1}}},
      {"qsBarObjectName", {"QsGetBarRow"}, "iii", {{A, 1, 1}, {A, 2, 3}}},
      {"qsSqlHostName", {"QsGetSqlHostRow"}, "ii", {{A, 1}, {A, 2}}},
      {"qsSnmpName", {"QsGetSnmpRow"}, "ii", {{A, 1}, {A, 22}}},
  };
}

// Where each component of a row's instance starts, by the table's shape.
std::vector<size_t> componentStarts(const char* shape, const Ids& row) {
  std::vector<size_t> starts;
  size_t at = 0;
  for (const char* c = shape; *c != '\0'; ++c) {
    starts.push_back(at);
    at += *c == 's' ? 1 + row[at] : 1;
  }
  return starts;
}

// The requests of one table: for a row (and a made-up instance that lies
// before every row), each edge value in each component, the instance kept
// whole and cut after that component; for a name, each edge in its length
// and in its last character. Plus the rows themselves and no instance.
std::vector<Ids> edgeRequests(const EdgeTable& t) {
  std::vector<Ids> bases(t.rows.begin(), t.rows.end());
  Ids low;
  for (const char* c = t.shape; *c != '\0'; ++c) {
    low.push_back(1);
    if (*c == 's') low.insert(low.end(), {65});
  }
  bases.push_back(low);

  std::set<Ids> requests = {Ids{}};
  for (const Ids& base : bases) {
    requests.insert(base);
    std::vector<size_t> starts = componentStarts(t.shape, base);
    for (size_t p = 0; p < starts.size(); ++p) {
      size_t at = starts[p];
      size_t end = t.shape[p] == 's' ? at + 1 + base[at] : at + 1;
      for (UINT v : kEdges) {
        Ids whole = base;
        whole[at] = v;
        requests.insert(whole);
        requests.insert(Ids(whole.begin(), whole.begin() + static_cast<long>(at) + 1));
      }
      if (t.shape[p] == 's' && end > at + 1) {
        for (UINT v : kCharEdges) {
          Ids whole = base;
          whole[end - 1] = v;
          requests.insert(whole);
          requests.insert(Ids(whole.begin(), whole.begin() + static_cast<long>(end)));
        }
      }
    }
  }
  return {requests.begin(), requests.end()};
}

std::string show(const Ids& ids) {
  std::string s;
  for (UINT id : ids) s += "." + std::to_string(id);
  return s.empty() ? "(none)" : s;
}

Ids cat(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Zeroed rows convert, except an OID column's empty text: give every
// OID column a dotted text.
void fillOidColumns() {
  const char* oid = ".1.3.6.1.4.1.32473";
  fake::tables["QsGetRdbmsDbRow"].fill = [oid](void* p, const fake::Key&) {
    strcpy(static_cast<rdbmsDbRow*>(p)->rdbmsDbPrivateMibOID, oid);
  };
  fake::tables["QsGetRdbmsSrvRow"].fill = [oid](void* p, const fake::Key&) {
    strcpy(static_cast<rdbmsSrvRow*>(p)->rdbmsSrvPrivateMibOID, oid);
  };
  fake::tables["QsGetRdbmsSrvParamRow"].fill = [oid](void* p, const fake::Key&) {
    strcpy(static_cast<rdbmsSrvParamRow*>(p)->rdbmsSrvParamID, oid);
  };
  fake::tables["QsGetSrvLimitedResourceRow"].fill = [oid](void* p, const fake::Key&) {
    strcpy(static_cast<rdbmsSrvLimitedResourceRow*>(p)->rdbmsSrvLimitedResourceID, oid);
  };
  fake::tables["QsGetSnmpRow"].fill = [oid](void* p, const fake::Key&) {
    strcpy(static_cast<qsSnmpRow*>(p)->qsSnmpOID, oid);
  };
}

class IndexEdgeTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    tables = edgeTables();
    for (const EdgeTable& t : tables)
      for (const char* getter : t.getters)
        for (const fake::Key& row : t.rows) fake::addRow(getter, row);
    fillOidColumns();
  }
  std::vector<EdgeTable> tables;
};

// The handler alone: every column of each table against that table's rows
// (the chunk mirror and log fill-time columns through their second getter).
TEST_F(IndexEdgeTest, EveryHandlerAnswersOnlyExistingInstancesAndTheNextRowAfter) {
  ASSERT_EQ(tables.size(), 25u);
  for (const EdgeTable& t : tables) {
    ASSERT_NE(column(t.column), nullptr);
    std::vector<Ids> rows(t.rows.begin(), t.rows.end());
    std::sort(rows.begin(), rows.end());
    std::vector<Ids> requests = edgeRequests(t);
    for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i) {
      const MibVariable* v = &mibVariableTable[i];
      if (v->handler != column(t.column)->handler) continue;
      for (const Ids& x : requests) {
        SCOPED_TRACE(std::string(v->name) + show(x));

        Binding got = ask(v, x, GET);
        bool exists = std::binary_search(rows.begin(), rows.end(), x);
        ASSERT_EQ(got != nullptr, exists) << "GET";
        if (got) {
          EXPECT_EQ(instanceOf(*got, v), x) << "GET";
        }

        Binding next = ask(v, x, NEXT);
        auto after = std::upper_bound(rows.begin(), rows.end(), x);
        if (after == rows.end()) {
          EXPECT_EQ(next, nullptr) << "GET-NEXT answered " << (next ? show(instanceOf(*next, v)) : "");
        } else {
          ASSERT_NE(next, nullptr) << "GET-NEXT answered nothing, want " << show(*after);
          EXPECT_EQ(instanceOf(*next, v), *after) << "GET-NEXT";
        }
      }
    }
  }
}

// Through request processing: a GET-NEXT walks on to the first served name
// after the request, across columns, tables and views.
TEST_F(IndexEdgeTest, RequestProcessingAnswersTheFirstServedNameAfterTheRequest) {
  // Every served name: each column of a table with each of its rows.
  std::vector<Ids> served;
  for (const EdgeTable& t : tables) {
    MibTableHandler handler = column(t.column)->handler;
    for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i)
      if (mibVariableTable[i].handler == handler)
        for (const fake::Key& row : t.rows) served.push_back(cat(idsOf(mibVariableTable[i].oid), row));
  }
  std::sort(served.begin(), served.end());

  for (const EdgeTable& t : tables) {
    Ids columnOid = idsOf(column(t.column)->oid);
    for (const Ids& x : edgeRequests(t)) {
      Ids name = cat(columnOid, x);
      SCOPED_TRACE(std::string(t.column) + show(x));
      for (int action : {GET, NEXT}) {
        RFC1157VarBind binding = {};
        AsnObjectIdentifier oid = {static_cast<UINT>(name.size()), name.data()};
        ASSERT_TRUE(SnmpUtilOidCpy(&binding.name, &oid));
        int status = ProcessPDURequest(&binding, action);
        Ids answer = idsOf(binding.name);
        SnmpUtilVarBindFree(&binding);
        if (action == GET) {
          bool exists = std::binary_search(served.begin(), served.end(), name);
          EXPECT_EQ(status, exists ? SNMP_ERRORSTATUS_NOERROR : SNMP_ERRORSTATUS_NOSUCHNAME) << "GET";
          continue;
        }
        auto after = std::upper_bound(served.begin(), served.end(), name);
        if (after == served.end()) {
          EXPECT_EQ(status, SNMP_ERRORSTATUS_NOSUCHNAME) << "GET-NEXT answered " << show(answer);
        } else {
          ASSERT_EQ(status, SNMP_ERRORSTATUS_NOERROR) << "GET-NEXT, want " << show(*after);
          EXPECT_EQ(answer, *after) << "GET-NEXT";
        }
      }
    }
  }
}

}  // namespace
}  // namespace qstest

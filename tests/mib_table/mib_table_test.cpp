// The MIB variable table: serving order, column OIDs and per-table column
// counts, checked against the tables' entry OIDs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/mib_table.h"

namespace {

// Checks the agent's served-column table row by row against a hand-written list of SNMP tables.
// The helpers build each table's entry OID, and kTables adds the first column number and a count,
// from which the first test derives the OID, index and handler that each row must have. The other
// tests read mibVariableTable directly for sort order, types, access and the last row. Nothing
// here writes to the table, so the tests can run in any order.
constexpr UINT V = QS_VENDOR_ENTERPRISE_ARC;

std::vector<UINT> idsOf(const AsnObjectIdentifier& oid) { return {oid.ids, oid.ids + oid.idLength}; }

// Twelve arcs with the table number second to last, so appending a column number gives a 13-arc
// column OID; the RDBMS-MIB entry below has ten arcs and the applTable one nine.
std::vector<UINT> qsEntry(UINT table) { return {1, 3, 6, 1, 4, 1, V, 1, 1, 1, table, 1}; }
std::vector<UINT> rdbmsEntry(UINT table) { return {1, 3, 6, 1, 2, 1, 39, 1, table, 1}; }
std::vector<UINT> nsmEntry(UINT table) { return {1, 3, 6, 1, 2, 1, 27, table, 1}; }

struct TableCase {
  const char* firstColumn;
  std::vector<UINT> entry;
  // Often above 1, because the lower-numbered columns have no row: applName is column 2 and its
  // table has no row for column 1.
  UINT firstColumnNumber;
  UINT columns;
};

// Tables in serving order; every table's columns are consecutive numbers.
const TableCase kTables[] = {
    {"applName", nsmEntry(1), 2, 14},
    {"assocRemoteApplication", nsmEntry(2), 2, 4},
    {"rdbmsDbPrivateMibOID", rdbmsEntry(1), 2, 4},
    {"rdbmsDbInfoProductName", rdbmsEntry(2), 1, 6},
    {"rdbmsDbParamID", rdbmsEntry(3), 3, 3},
    {"rdbmsDbLimitedResourceID", rdbmsEntry(4), 2, 6},
    {"rdbmsSrvPrivateMibOID", rdbmsEntry(5), 1, 4},
    {"rdbmsSrvInfoStartupTime", rdbmsEntry(6), 1, 14},
    {"rdbmsSrvParamID", rdbmsEntry(7), 3, 3},
    {"rdbmsSrvLimitedResourceID", rdbmsEntry(8), 2, 6},
    {"rdbmsRelState", rdbmsEntry(9), 1, 2},
    {"qsServerMode", qsEntry(1), 1, 33},
    {"qsDatabaseDbspace", qsEntry(2), 1, 5},
    {"qsTableName", qsEntry(3), 2, 16},
    {"qsActiveTableStatus", qsEntry(4), 1, 10},
    {"qsFragmentType", qsEntry(5), 2, 9},
    {"qsDbspaceName", qsEntry(6), 2, 12},
    {"qsChunkFileName", qsEntry(7), 2, 14},
    {"qsLogicalLogID", qsEntry(8), 2, 8},
    {"qsPhysicalLogDbspace", qsEntry(9), 1, 7},
    {"qsSessionUserName", qsEntry(10), 2, 30},
    {"qsLockDatabaseName", qsEntry(11), 2, 7},
    {"qsBarObjectName", qsEntry(12), 3, 5},
    {"qsSqlHostName", qsEntry(13), 2, 4},
    {"qsSnmpName", qsEntry(14), 2, 11},
};

// One running index i passes through all tables, so a missing or extra row in one table shifts
// every later comparison; the trace names the table where it first shows.
TEST(MibTable, TablesFollowEachOtherWithTheirColumnCounts) {
  UINT i = 0;
  for (const TableCase& t : kTables) {
    SCOPED_TRACE(t.firstColumn);
    ASSERT_LT(i, MIB_VARIABLE_COUNT);
    EXPECT_STREQ(mibVariableTable[i].name, t.firstColumn);
    MibTableHandler handler = mibVariableTable[i].handler;
    ASSERT_NE(handler, nullptr);
    for (UINT k = 0; k < t.columns; ++k, ++i) {
      const MibVariable& v = mibVariableTable[i];
      std::vector<UINT> want = t.entry;
      want.push_back(t.firstColumnNumber + k);
      EXPECT_EQ(idsOf(v.oid), want) << v.name;
      // The index is zero-based on the column number, not on the served rows: applName, column 2,
      // has index 1 although it is row 0.
      EXPECT_EQ(v.columnIndex, t.firstColumnNumber + k - 1) << v.name;
      EXPECT_EQ(v.handler, handler) << v.name;
    }
    // The next table has a handler of its own.
    if (i < MIB_VARIABLE_COUNT) {
      // Here i already stands on the next table's first row; after the last table there is none,
      // hence the guard.
      EXPECT_NE(mibVariableTable[i].handler, handler);
    }
  }
  // Catches rows left over after the last listed table; the counts in kTables add up to 237.
  EXPECT_EQ(i, MIB_VARIABLE_COUNT);
  EXPECT_EQ(mibVariableCount, 237u);
}

// Strict order also rules out duplicate OIDs, and a binary search over the columns depends on it.
TEST(MibTable, EntriesAscendStrictly) {
  for (UINT i = 1; i < MIB_VARIABLE_COUNT; ++i)
    EXPECT_LT(SnmpUtilOidCmp(&mibVariableTable[i - 1].oid, &mibVariableTable[i].oid), 0)
        << mibVariableTable[i - 1].name << " / " << mibVariableTable[i].name;
}

TEST(MibTable, TypesAndAccessAreTheDeclaredOnes) {
  const struct {
    const char* name;
    BYTE type;
    BYTE access;
  } cases[] = {
      {"applName", ASN_OCTETSTRING, SNMP_ACCESS_READ_ONLY},
      {"applUptime", ASN_TIMETICKS, SNMP_ACCESS_READ_ONLY},
      {"applInboundAssociations", ASN_GAUGE32, SNMP_ACCESS_READ_ONLY},
      {"applRejectedInboundAssociations", ASN_COUNTER32, SNMP_ACCESS_READ_ONLY},
      {"assocApplicationProtocol", ASN_OBJECTIDENTIFIER, SNMP_ACCESS_READ_ONLY},
      {"rdbmsDbContact", ASN_OCTETSTRING, SNMP_ACCESS_READ_WRITE},
      {"rdbmsDbInfoSizeAllocated", ASN_INTEGER, SNMP_ACCESS_READ_WRITE},
      {"rdbmsSrvInfoMaxInboundAssociations", ASN_GAUGE32, SNMP_ACCESS_READ_WRITE},
      {"rdbmsSrvLimitedResourceFailures", ASN_COUNTER32, SNMP_ACCESS_READ_ONLY},
      {"rdbmsSrvLimitedResourceDescription", ASN_OCTETSTRING, SNMP_ACCESS_READ_WRITE},
      {"qsServerPDQCalls", ASN_GAUGE32, SNMP_ACCESS_READ_ONLY},
      {"qsLockGrantTime", ASN_TIMETICKS, SNMP_ACCESS_READ_ONLY},
      {"qsSnmpOID", ASN_OBJECTIDENTIFIER, SNMP_ACCESS_READ_ONLY},
      {"qsSnmpFailures", ASN_COUNTER32, SNMP_ACCESS_READ_ONLY},
  };
  int readWrite = 0;
  for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i) readWrite += mibVariableTable[i].access == SNMP_ACCESS_READ_WRITE;
  // The cases name only four of the writable columns, so this total guards the other eight and any
  // column made writable by mistake.
  EXPECT_EQ(readWrite, 12);
  for (const auto& c : cases) {
    const MibVariable* found = nullptr;
    for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i)
      if (std::string(c.name) == mibVariableTable[i].name) found = &mibVariableTable[i];
    // Must stop the test here, since the checks below dereference found.
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->type, c.type) << c.name;
    EXPECT_EQ(found->access, c.access) << c.name;
  }
}

TEST(MibTable, LastServedColumnIsQsSnmpFailures) {
  const MibVariable& last = mibVariableTable[MIB_VARIABLE_COUNT - 1];
  EXPECT_STREQ(last.name, "qsSnmpFailures");
  // Table 14 starts at column 2 and has 11 columns, so its last is 2 + 11 - 1 = 12.
  EXPECT_EQ(idsOf(last.oid), (std::vector<UINT>{1, 3, 6, 1, 4, 1, V, 1, 1, 1, 14, 1, 12}));
}

}  // namespace

// The table handlers against the getters' double: how each table reads an
// instance and calls its getter, how the answer is named from the row found,
// how values are converted, and a GET-NEXT walk through request processing.
#include <stddef.h>

#include <algorithm>

#include "agent/request.h"
#include "agent/table_descriptors.h"
#include "handler_fixture.h"

namespace qstest {
namespace {

constexpr int GET = SNMP_PDU_GET;
constexpr int NEXT = SNMP_PDU_GETNEXT;
// The cases expect A + 1 to reach the getters unchanged, so this index has to stay below
// 0x7FFFFFFF, the largest value a row's integer index can hold.
const UINT A = kAppl;

// Gives the characters alone, without the length component that precedes them in an instance;
// callers add it, as in cat({A, 7}, chars("BUFFERS")). Iterating as unsigned char keeps a byte
// above 127 in the range 128 to 255, where a signed char would widen to a huge UINT.
std::vector<UINT> chars(const std::string& s) {
  std::vector<UINT> ids;
  for (unsigned char c : s) ids.push_back(c);
  return ids;
}

// The first vector is taken by value and extended as the result, so the caller's vector stays as
// it was and calls can be nested to build an instance piece by piece.
std::vector<UINT> cat(std::vector<UINT> a, const std::vector<UINT>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- Instance reading: what each table asks its getter ----

struct ReadCase {
  const char* column;
  // Sub-identifiers after the column OID, in the order the MIB index gives them; a string index is
  // its length followed by its characters.
  std::vector<UINT> instance;
  int action;
  const char* getter;
  // Expected integers in the getter's parameter order, which can differ from the instance:
  // rdbmsRelState with {5, A} asks for {A, 5}. The length of a string index does not appear here,
  // so {A, 3, 65, 66, 67, 1} becomes {A, 1} with the text "ABC".
  std::vector<UINT> args;
  std::string text;
};

// No rows are added, so each handler gets nothing back and the test looks only at the one recorded
// call. That separates how an instance is read from how an answer is built.
TEST_F(HandlerTest, EachTableReadsItsInstanceAndAsksItsGetter) {
  // GET-NEXT is turned into a search for the first row at or after an incremented key, which is
  // why the expected arguments are already one step on. Example of a carry: {A, 0x80000000, 5} for
  // qsChunkFileName has a second component no row can hold, so A becomes A + 1, the rest restart
  // at 0, and the clamps raise both to 1, giving {A + 1, 1, 1}. In a name the last character is
  // stepped: "ABC" becomes "ABD", and {65, 66, 0xFF} becomes "AC" followed by the lowest
  // character, 1.
  const ReadCase cases[] = {
      // No instance: the start values, without the increment.
      {"applName", {}, NEXT, "QsGetApplRow", {1}, ""},
      {"rdbmsDbInfoVersion", {}, NEXT, "QsGetRdbmsDbInfoRow", {1}, ""},
      {"rdbmsSrvInfoDiskReads", {}, NEXT, "QsGetRdbmsSrvInfoRow", {1}, ""},
      {"rdbmsSrvParamID", {}, NEXT, "QsGetRdbmsSrvParamRow", {0, 0}, ""},
      {"rdbmsSrvLimitedResourceID", {}, NEXT, "QsGetSrvLimitedResourceRow", {0}, ""},
      {"rdbmsRelActiveTime", {}, NEXT, "QsGetRdbmsRelRow", {0, 0}, ""},
      {"qsServerMode", {}, NEXT, "QsGetServerRow", {1}, ""},
      {"qsSnmpName", {}, NEXT, "QsGetSnmpRow", {QS_VENDOR_ENTERPRISE_ARC * 1000, 1}, ""},
      // GET: the instance as it is.
      {"applVersion", {A}, GET, "QsGetApplRow", {A}, ""},
      {"rdbmsSrvContact", {A}, GET, "QsGetRdbmsSrvRow", {A}, ""},
      {"rdbmsSrvParamCurrValue", {A, 3, 65, 66, 67, 1}, GET, "QsGetRdbmsSrvParamRow", {A, 1}, "ABC"},
      {"rdbmsRelState", {5, A}, GET, "QsGetRdbmsRelRow", {A, 5}, ""},
      {"qsSnmpName", {A, 22}, GET, "QsGetSnmpRow", {A, 22}, ""},
      {"qsDbspaceName", {A, 0}, GET, "QsGetDbspaceRow", {A, 0}, ""},
      // GET-NEXT: the last component carries the increment.
      {"applName", {A}, NEXT, "QsGetApplRow", {A + 1}, ""},
      {"rdbmsDbName", {7}, NEXT, "QsGetRdbmsDbRow", {8}, ""},
      {"rdbmsSrvParamCurrValue", {A, 3, 65, 66, 67, 1}, NEXT, "QsGetRdbmsSrvParamRow", {A, 2}, "ABC"},
      {"rdbmsSrvLimitedResourceLimit", {A, 3, 65, 66, 67}, NEXT, "QsGetSrvLimitedResourceRow", {A}, "ABD"},
      {"rdbmsRelState", {5, A}, NEXT, "QsGetRdbmsRelRow", {A + 1, 5}, ""},
      {"qsActiveTableUsers", {A, 4, 9}, NEXT, "QsGetActiveTableRow", {A, 4, 10}, ""},
      {"qsPhysicalLogDbspace", {A}, NEXT, "QsGetPhysicalLogRow", {A + 1}, ""},
      // Clamps raise marked components to 1; others keep 0.
      {"qsDbspaceName", {A, 0}, NEXT, "QsGetDbspaceRow", {A, 1}, ""},
      {"qsDatabaseUsers", {A, 0}, NEXT, "QsGetDatabaseRow", {A, 1}, ""},
      // An increment past the largest sub-identifier moves the component before it.
      {"qsDbspaceName", {A, 0xFFFFFFFFu}, NEXT, "QsGetDbspaceRow", {A + 1, 1}, ""},
      {"qsDatabaseUsers", {A, 0xFFFFFFFFu}, NEXT, "QsGetDatabaseRow", {A + 1, 0}, ""},
      {"qsLockType", {A, 7, 0xFFFFFFFFu}, NEXT, "QsGetLockRow", {A, 8, 1}, ""},
      {"qsTableName", {A, 0, 0}, NEXT, "QsGetTableRow", {A, 0, 1}, ""},
      {"qsFragmentType", {A, 1, 0, 0}, NEXT, "QsGetFragmentRow", {A, 1, 1, 1}, ""},
      {"qsChunkFileName", {A, 0, 0}, NEXT, "QsGetChunkRow", {A, 1, 1}, ""},
      {"qsLogicalLogID", {A, 0}, NEXT, "QsGetLogicalLogRow", {A, 1}, ""},
      {"qsSessionUserName", {A, 0}, NEXT, "QsGetSessionRow", {A, 1}, ""},
      {"qsLockType", {A, 0, 0}, NEXT, "QsGetLockRow", {A, 1, 1}, ""},
      {"qsBarObjectName", {A, 0, 0}, NEXT, "QsGetBarRow", {A, 1, 1}, ""},
      {"qsSqlHostName", {A, 0}, NEXT, "QsGetSqlHostRow", {A, 1}, ""},
      // Extra trailing sub-identifiers are not read.
      {"qsDbspaceName", {A, 3, 9, 9}, NEXT, "QsGetDbspaceRow", {A, 4}, ""},
      // Partial instances: missing components are 0, nothing is raised.
      {"qsChunkFileName", {A, 2}, NEXT, "QsGetChunkRow", {A, 2, 1}, ""},
      {"qsFragmentType", {A}, NEXT, "QsGetFragmentRow", {A, 0, 1, 1}, ""},
      {"qsDatabaseUsers", {A}, NEXT, "QsGetDatabaseRow", {A, 0}, ""},
      {"rdbmsRelState", {5}, NEXT, "QsGetRdbmsRelRow", {0, 5}, ""},
      {"rdbmsSrvParamCurrValue", {A}, NEXT, "QsGetRdbmsSrvParamRow", {A, 0}, ""},
      {"rdbmsSrvParamCurrValue", {A, 2, 65, 66}, NEXT, "QsGetRdbmsSrvParamRow", {A, 0}, "AB"},
      // A name running past the end keeps its length with the lowest characters.
      {"rdbmsSrvLimitedResourceLimit", {A, 3, 65}, NEXT, "QsGetSrvLimitedResourceRow", {A}, "A\x01\x01"},
      // Past what a row can hold (integers from 2^31, names longer than 255,
      // characters above 255): the sub-identifier before it moves on, the
      // rest start again from their lowest values, then the clamps.
      {"qsDbspaceName", {A, 0x7FFFFFFFu}, NEXT, "QsGetDbspaceRow", {A + 1, 1}, ""},
      {"qsDbspaceName", {A, 0x80000000u}, NEXT, "QsGetDbspaceRow", {A + 1, 1}, ""},
      {"qsChunkFileName", {A, 0x80000000u, 5}, NEXT, "QsGetChunkRow", {A + 1, 1, 1}, ""},
      {"qsFragmentType", {A, 2, 0xFFFFFFFFu}, NEXT, "QsGetFragmentRow", {A, 3, 1, 1}, ""},
      {"qsSnmpName", {0x7FFFFFFFu}, NEXT, "QsGetSnmpRow", {0x7FFFFFFFu, 1}, ""},
      {"rdbmsRelState", {5, 0x80000000u}, NEXT, "QsGetRdbmsRelRow", {0, 6}, ""},
      {"rdbmsSrvLimitedResourceLimit", {A, 0xFFFFFFFFu, 65}, NEXT, "QsGetSrvLimitedResourceRow", {A + 1}, ""},
      {"rdbmsSrvLimitedResourceLimit", {A, 256, 65}, NEXT, "QsGetSrvLimitedResourceRow", {A + 1}, ""},
      {"rdbmsSrvLimitedResourceLimit", {A, 3, 65, 66, 0xFF}, NEXT, "QsGetSrvLimitedResourceRow", {A}, "AC\x01"},
      {"rdbmsSrvLimitedResourceLimit", {A, 2, 0xFF, 0xFF}, NEXT, "QsGetSrvLimitedResourceRow", {A}, "\x01\x01\x01"},
      {"rdbmsSrvLimitedResourceLimit", {A, 3, 65, 300, 67}, NEXT, "QsGetSrvLimitedResourceRow", {A}, "B\x01\x01"},
      {"rdbmsSrvLimitedResourceLimit", {A, 3, 65, 0, 67}, NEXT, "QsGetSrvLimitedResourceRow", {A}, "A\x01\x01"},
      {"rdbmsSrvParamCurrValue", {A, 1, 65, 0xFFFFFFFFu}, NEXT, "QsGetRdbmsSrvParamRow", {A, 0}, "B"},
      {"rdbmsSrvParamCurrValue", {A, 1, 65, 0x7FFFFFFFu}, NEXT, "QsGetRdbmsSrvParamRow", {A, 0}, "B"},
  };
  // The loop variable has to be a reference: the case number in the trace is the distance of its
  // address from the start of the array, which a copy would not give.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.column) + (c.action == GET ? " GET" : " GET-NEXT") + " case " +
                 std::to_string(&c - cases));
    // The double keeps adding to this list, so it is emptied for each case; otherwise the count of
    // one and the look at entry 0 would concern earlier cases.
    fake::calls.clear();
    EXPECT_EQ(ask(c.column, c.instance, c.action), nullptr);
    // Fatal on purpose, because the checks below read entry 0, which does not exist when the
    // handler refused the instance.
    ASSERT_EQ(fake::calls.size(), 1u);
    EXPECT_EQ(fake::calls[0].getter, c.getter);
    EXPECT_EQ(fake::calls[0].args, c.args);
    EXPECT_EQ(fake::calls[0].text, c.text);
    EXPECT_EQ(fake::calls[0].searchType, c.action);
  }
}

// When the carry runs out of the first component there is no later instance, and the handler must
// answer nothing without a search. For {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF} the step overflows the
// third component, then the second, then the first.
TEST_F(HandlerTest, IncrementPastTheLastInstanceFindsNothing) {
  // The rows are there to expose a wrap: 0xFFFFFFFF + 1 is 0 in 32 bits, and a search from 0 would
  // find this row and send a walk back to the start of the table.
  fake::addRow("QsGetApplRow", {A});
  fake::addRow("QsGetChunkRow", {A, 1, 1});
  EXPECT_EQ(ask("applName", {0xFFFFFFFFu}, NEXT), nullptr);
  EXPECT_EQ(ask("applName", {0x7FFFFFFFu}, NEXT), nullptr);
  EXPECT_EQ(ask("qsSnmpName", {0x80000000u}, NEXT), nullptr);
  EXPECT_EQ(ask("qsChunkFileName", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, NEXT), nullptr);
  EXPECT_EQ(ask("qsChunkFileName", {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu}, NEXT), nullptr);
  EXPECT_EQ(ask("rdbmsSrvParamID", {0x80000000u, 1, 65, 1}, NEXT), nullptr);
  // A null answer alone could also mean that the getter searched and found no row; the empty call
  // list shows it was not asked.
  EXPECT_TRUE(fake::calls.empty());
}

// A GET of an index no row can hold asks no getter; GET cuts a long name.
TEST_F(HandlerTest, GetOfAnIndexPastEveryRowAsksNoGetter) {
  fake::addRow("QsGetDbspaceRow", {A, 1});
  EXPECT_EQ(ask("qsDbspaceName", {A, 0x80000000u}, GET), nullptr);
  EXPECT_EQ(ask("qsDbspaceName", {0xFFFFFFFFu, 1}, GET), nullptr);
  // Here the oversized component is the integer after the string index, so the range check has to
  // cover components on both sides of the name.
  EXPECT_EQ(ask("rdbmsSrvParamID", {A, 1, 65, 0x80000001u}, GET), nullptr);
  EXPECT_TRUE(fake::calls.empty());

  // The length component says 300 and 300 characters follow, so the instance is consistent and
  // passes the length check. Only the name is too long, and it is cut to 255 characters before the
  // getter is asked.
  std::vector<UINT> instance = cat({A, 300}, chars(std::string(300, 'A')));
  EXPECT_EQ(ask("rdbmsSrvLimitedResourceLimit", instance, GET), nullptr);
  ASSERT_EQ(fake::calls.size(), 1u);
  EXPECT_EQ(fake::calls[0].text, std::string(255, 'A'));
}

// GET needs an exact instance, while GET-NEXT accepts partial and overlong ones, as the reading
// cases above show. The refusal must come before the getter, since the missing components would
// otherwise be looked up as 0.
TEST_F(HandlerTest, WrongGetInstanceLengthsAreRefusedBeforeAnyGetter) {
  // For a string index the expected length depends on the instance itself: {A, 3, 65, 66, 67} has
  // its whole name but lacks the integer after it, {A, 200, 65, 1} claims 200 characters and
  // carries two components, and {A} has no length component to read at all.
  const struct {
    const char* column;
    std::vector<UINT> instance;
  } cases[] = {
      {"applName", {}},
      {"applName", {A, 1}},
      {"qsChunkFileName", {A, 1}},
      {"qsFragmentType", {A, 1, 2, 3, 4}},
      {"rdbmsRelState", {5}},
      {"rdbmsSrvParamCurrValue", {A, 3, 65, 66, 67}},
      {"rdbmsSrvParamCurrValue", {A, 3, 65, 66, 67, 1, 1}},
      {"rdbmsSrvParamCurrValue", {A, 200, 65, 1}},
      {"rdbmsSrvParamCurrValue", {A}},
      {"rdbmsSrvLimitedResourceLimit", {A, 3, 65, 66}},
      {"rdbmsSrvLimitedResourceLimit", {A, 0xFFFFFFFFu}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column + std::string(" case ") + std::to_string(&c - cases));
    // Marked anew for each case so that a message logged by an earlier case cannot satisfy the
    // search below.
    off_t mark = logMark();
    EXPECT_EQ(ask(c.column, c.instance, GET), nullptr);
    EXPECT_TRUE(fake::calls.empty());
    EXPECT_NE(logSince(mark).find("Invalid instance length for PDU request.\n"), std::string::npos);
  }
  // This table words its refusal differently from the ones above, so it is checked apart. Its exit
  // line must appear as well, which shows that the refusing path still leaves through the logged
  // exit.
  off_t mark = logMark();
  EXPECT_EQ(ask("rdbmsDbParamComment", {1}, GET), nullptr);
  std::string log = logSince(mark);
  EXPECT_NE(log.find("Invalid instance request with PDU request.\n"), std::string::npos);
  EXPECT_NE(log.find("Exit rdbmsDbParamEntry_read_func.\n"), std::string::npos);
}

TEST_F(HandlerTest, TablesWithoutRowsAnswerNothing) {
  const struct {
    const char* column;
    // A well-formed instance for the table, so that GET gets past the length check and reaches the
    // point where no data is reported. {1, 2, 65, 66, 1} is an integer, the two-character name
    // "AB" and a last integer.
    std::vector<UINT> getInstance;
    const char* noDataLine;
  } cases[] = {
      {"assocRemoteApplication", {A, 1}, "assocEntry_read : No data returned for request.\n"},
      {"assocDuration", {A, 1}, "assocEntry_read : No data returned for request.\n"},
      {"rdbmsDbParamID", {1, 2, 65, 66, 1}, "rdbmsDbParamEntry_read : No data returned for request.\n"},
      {"rdbmsDbLimitedResourceLimit", {1, 1, 65}, "rdbmsDbLimitedResource_read : No data returned for request.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    off_t mark = logMark();
    EXPECT_EQ(ask(c.column, c.getInstance, GET), nullptr);
    // A null answer to GET-NEXT, with or without an instance, is what lets a walk pass over these
    // tables to the next column that has rows.
    EXPECT_EQ(ask(c.column, {}, NEXT), nullptr);
    EXPECT_EQ(ask(c.column, c.getInstance, NEXT), nullptr);
    EXPECT_NE(logSince(mark).find(c.noDataLine), std::string::npos);
  }
  EXPECT_TRUE(fake::calls.empty());
}

// ---- The answer: named from the row found, value by column type ----

TEST_F(HandlerTest, AnswerIsNamedFromTheRowFound) {
  fake::addRow("QsGetApplRow", {A});
  fake::addRow("QsGetDbspaceRow", {A, 1});
  fake::addRow("QsGetDbspaceRow", {A, 2});
  // Keys follow instance order, not the getter's argument order, so the row is {6, A} although the
  // getter is called with the two values the other way round.
  fake::addRow("QsGetRdbmsRelRow", {6, A});
  fake::addRow("QsGetSrvLimitedResourceRow", fake::stringKey({A}, "BUFFERS"));
  // The two rows differ only in the integer after the name. Stepping from {1} to {2} therefore
  // proves that the increment falls on that last component and leaves the name alone.
  fake::addRow("QsGetRdbmsSrvParamRow", fake::stringKey({A}, "LRUS", {1}));
  fake::addRow("QsGetRdbmsSrvParamRow", fake::stringKey({A}, "LRUS", {2}));
  const struct {
    const char* column;
    std::vector<UINT> instance;
    int action;
    // The instance expected in the answer, which comes from the row's index fields and not from
    // the request: {5, A} with GET-NEXT searches from {5, A + 1}, finds {6, A} and must be named
    // {6, A}.
    std::vector<UINT> answer;
  } cases[] = {
      {"applName", {5}, NEXT, {A}},
      {"applName", {A}, GET, {A}},
      {"qsDbspaceName", {A, 1, 9, 9}, NEXT, {A, 2}},
      {"qsDbspaceName", {}, NEXT, {A, 1}},
      {"rdbmsRelState", {5, A}, NEXT, {6, A}},
      {"rdbmsSrvLimitedResourceLimit", {A, 3, 65, 66, 67}, NEXT, cat({A, 7}, chars("BUFFERS"))},
      {"rdbmsSrvLimitedResourceLimit", cat({A, 7}, chars("BUFFERS")), GET, cat({A, 7}, chars("BUFFERS"))},
      {"rdbmsSrvParamComment", {}, NEXT, cat(cat({A, 4}, chars("LRUS")), {1})},
      {"rdbmsSrvParamComment", cat(cat({A, 4}, chars("LRUS")), {1}), NEXT, cat(cat({A, 4}, chars("LRUS")), {2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column + std::string(" case ") + std::to_string(&c - cases));
    Binding b = ask(c.column, c.instance, c.action);
    // Fatal, since the next line dereferences the binding.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(instanceOf(*b, column(c.column)), c.answer);
  }
  EXPECT_EQ(ask("applName", {A}, NEXT), nullptr);  // no row after the last
}

TEST_F(HandlerTest, ValuesAreConvertedByColumnType) {
  // Static, so the fill functions can use the arrays without capturing them. Both contain zero
  // bytes, so they must be copied and compared by their lengths of 11 and 8; treating them as C
  // strings would cut them short.
  static const BYTE startup[11] = {0x07, 0xE6, 1, 2, 3, 4, 5, 0, '+', 0, 0};
  static const BYTE created[8] = {0x07, 0xCF, 12, 31, 0, 0, 0, 0};
  fake::addRow("QsGetApplRow", {A});
  fake::tables["QsGetApplRow"].fill = [](void* p, const fake::Key&) {
    auto* row = static_cast<applRow*>(p);
    strcpy(row->applName, "ol_qestra");
    // Larger than 2147483647, the top of a signed 32-bit integer, so a conversion through a signed
    // type would show up as a different tick count.
    row->applUptime = 4000000000u;
    row->applOperStatus = 2;
  };
  fake::addRow("QsGetServerRow", {A});
  fake::tables["QsGetServerRow"].fill = [](void* p, const fake::Key&) {
    // A negative number checks that the sign survives on the way into the integer value.
    static_cast<qsServerRow*>(p)->qsServerMaxSortSpace = -5;
  };
  fake::addRow("QsGetRdbmsSrvInfoRow", {A});
  fake::tables["QsGetRdbmsSrvInfoRow"].fill = [](void* p, const fake::Key&) {
    memcpy(static_cast<rdbmsSrvInfoRow*>(p)->rdbmsSrvInfoStartupTime, startup, 11);
  };
  fake::addRow("QsGetDatabaseRow", {A, 1});
  fake::tables["QsGetDatabaseRow"].fill = [](void* p, const fake::Key&) {
    memcpy(static_cast<qsDatabaseRow*>(p)->qsDatabaseCreated, created, 8);
  };
  fake::addRow("QsGetRdbmsSrvRow", {A});
  fake::tables["QsGetRdbmsSrvRow"].fill = [](void* p, const fake::Key&) {
    // This column's row field holds the identifier as dotted text with a leading dot, while the
    // answer must carry it as numbers: seven sub-identifiers ending in 32473.
    strcpy(static_cast<rdbmsSrvRow*>(p)->rdbmsSrvPrivateMibOID, ".1.3.6.1.4.1.32473");
  };

  Binding name = ask("applName", {A}, GET);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->value.asnType, ASN_OCTETSTRING);
  EXPECT_EQ(textOf(*name), "ol_qestra");

  Binding uptime = ask("applUptime", {A}, GET);
  ASSERT_NE(uptime, nullptr);
  EXPECT_EQ(uptime->value.asnType, ASN_TIMETICKS);
  EXPECT_EQ(uptime->value.asnValue.ticks, 4000000000u);

  Binding status = ask("applOperStatus", {A}, GET);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->value.asnType, ASN_INTEGER);
  EXPECT_EQ(status->value.asnValue.number, 2);

  Binding sortSpace = ask("qsServerMaxSortSpace", {A}, GET);
  ASSERT_NE(sortSpace, nullptr);
  EXPECT_EQ(sortSpace->value.asnValue.number, -5);

  Binding started = ask("rdbmsSrvInfoStartupTime", {A}, GET);
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(textOf(*started), std::string(reinterpret_cast<const char*>(startup), 11));

  Binding dbCreated = ask("qsDatabaseCreated", {A, 1}, GET);
  ASSERT_NE(dbCreated, nullptr);
  EXPECT_EQ(textOf(*dbCreated), std::string(reinterpret_cast<const char*>(created), 8));

  Binding oid = ask("rdbmsSrvPrivateMibOID", {A}, GET);
  ASSERT_NE(oid, nullptr);
  EXPECT_EQ(oid->value.asnType, ASN_OBJECTIDENTIFIER);
  EXPECT_EQ(idsOf(oid->value.asnValue.object), (std::vector<UINT>{1, 3, 6, 1, 4, 1, 32473}));

  // A text that is no OID gives no answer rather than a wrong one.
  fake::tables["QsGetRdbmsSrvRow"].fill = [](void* p, const fake::Key&) {
    // The row is still found, so a null answer can only come from the failed conversion of its
    // text.
    strcpy(static_cast<rdbmsSrvRow*>(p)->rdbmsSrvPrivateMibOID, "not an oid");
  };
  EXPECT_EQ(ask("rdbmsSrvPrivateMibOID", {A}, GET), nullptr);
}

// ---- The two tables with a second getter ----

TEST_F(HandlerTest, ChunkMirrorColumnsComeFromTheMirrorGetter) {
  fake::addRow("QsGetChunkRow", {A, 1, 1});
  fake::addRow("QsGetChunkRow", {A, 1, 2});
  fake::addRow("QsGetChunkRow", {A, 2, 5});
  fake::tables["QsGetChunkRow"].fill = [](void* p, const fake::Key& key) {
    auto* row = static_cast<qsChunkRow*>(p);
    // The flag decides whether the handler is content with this row: with 1 the mirror columns are
    // answered from it, with 2 the handler goes on to the mirror getter. It is 1 for chunk {A, 1,
    // 1} only.
    row->mirrorPresent = key[2] == 1 ? 1 : 2;
    snprintf(row->qsChunkFileName, sizeof row->qsChunkFileName, "/dev/chunk%u", key[2]);
    if (key[2] == 1) strcpy(row->qsChunkMirrorFileName, "/dev/mirror1");
  };
  // {A, 1, 2} is left out, so the mirror getter skips that chunk on GET-NEXT and finds nothing for
  // it on GET.
  fake::addRow("QsGetChunkMirrorInfoRow", {A, 1, 1});
  fake::addRow("QsGetChunkMirrorInfoRow", {A, 2, 5});
  fake::tables["QsGetChunkMirrorInfoRow"].fill = [](void* p, const fake::Key& key) {
    auto* row = static_cast<qsChunkRow*>(p);
    row->mirrorPresent = 1;
    snprintf(row->qsChunkMirrorFileName, sizeof row->qsChunkMirrorFileName, "/dev/mirror%u", key[2]);
  };

  // A chunk with its mirror: one getter.
  Binding first = ask("qsChunkMirrorFileName", {}, NEXT);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(instanceOf(*first, column("qsChunkMirrorFileName")), (std::vector<UINT>{A, 1, 1}));
  EXPECT_EQ(textOf(*first), "/dev/mirror1");
  EXPECT_EQ(fake::calls.size(), 1u);

  // The next chunk has none: the mirror getter, asked with the same index,
  // names the next mirrored chunk.
  fake::calls.clear();
  // Trace: {A, 1, 1} steps to {A, 1, 2}, the chunk getter finds that row with the flag at 2, and
  // the mirror getter is then asked for {A, 1, 2} and returns {A, 2, 5}.
  Binding next = ask("qsChunkMirrorFileName", {A, 1, 1}, NEXT);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(instanceOf(*next, column("qsChunkMirrorFileName")), (std::vector<UINT>{A, 2, 5}));
  EXPECT_EQ(textOf(*next), "/dev/mirror5");
  ASSERT_EQ(fake::calls.size(), 2u);
  EXPECT_EQ(fake::calls[1].getter, "QsGetChunkMirrorInfoRow");
  // The key must not be stepped a second time: a search from {A, 1, 3} would pass over a mirror
  // recorded at {A, 1, 2}.
  EXPECT_EQ(fake::calls[1].args, (std::vector<UINT>{A, 1, 2}));
  EXPECT_EQ(fake::calls[1].searchType, NEXT);

  // The other chunk columns visit every chunk.
  Binding plain = ask("qsChunkFileName", {A, 1, 1}, NEXT);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(instanceOf(*plain, column("qsChunkFileName")), (std::vector<UINT>{A, 1, 2}));
  EXPECT_EQ(textOf(*plain), "/dev/chunk2");

  // GET of a mirror column of an unmirrored chunk: the mirror getter finds nothing.
  EXPECT_EQ(ask("qsChunkMirrorStatus", {A, 1, 2}, GET), nullptr);
  EXPECT_EQ(fake::calls.back().getter, "QsGetChunkMirrorInfoRow");
  EXPECT_EQ(fake::calls.back().searchType, GET);
}

TEST_F(HandlerTest, LogFillTimeComesFromTheFillTimeGetter) {
  static const BYTE filled[11] = {0x07, 0xE8, 6, 30, 23, 59, 59, 9, '-', 5, 0};
  fake::addRow("QsGetLogicalLogRow", {A, 1});
  fake::addRow("QsGetLogicalLogRow", {A, 2});
  fake::tables["QsGetLogicalLogRow"].fill = [](void* p, const fake::Key&) {
    // Both logs report no fill time, which sends the fill time column, and only that one, to its
    // second getter.
    static_cast<qsLogicalLogRow*>(p)->fillTimePresent = 2;
  };
  // {A, 3} is absent from the main getter's table, so an answer with that name can only have come
  // from the second getter.
  fake::addRow("QsGetLogicalLogFillTime", {A, 3});
  fake::tables["QsGetLogicalLogFillTime"].fill = [](void* p, const fake::Key&) {
    auto* row = static_cast<qsLogicalLogRow*>(p);
    row->fillTimePresent = 1;
    memcpy(row->qsLogicalLogFillTime, filled, 11);
  };

  Binding fill = ask("qsLogicalLogFillTime", {A, 0}, NEXT);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(instanceOf(*fill, column("qsLogicalLogFillTime")), (std::vector<UINT>{A, 3}));
  EXPECT_EQ(textOf(*fill), std::string(reinterpret_cast<const char*>(filled), 11));
  ASSERT_EQ(fake::calls.size(), 2u);
  // The second getter receives the key already stepped from {A, 0} to {A, 1}, the same as the
  // first one did.
  EXPECT_EQ(fake::calls[1].args, (std::vector<UINT>{A, 1}));

  fake::calls.clear();
  Binding id = ask("qsLogicalLogID", {A, 0}, NEXT);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(instanceOf(*id, column("qsLogicalLogID")), (std::vector<UINT>{A, 1}));
  // The flag is 2 for this row too, yet one call is enough because the ID column does not depend
  // on it.
  EXPECT_EQ(fake::calls.size(), 1u);
}

// ---- The instance limit, with a table whose string index can be long ----

struct LongNameRow {
  int32_t applIndex;
  // Large enough for the 255 characters the limit test needs plus the terminator, so the instance
  // limit is reached before the field is full.
  char name[300];
  int32_t value;
};
// The buffer the table descriptor points to: the getter writes the row here, and the handler reads
// the index and value fields back through their offsets.
LongNameRow longNameRecord;
QsColumnRecord longNameValues;
// Set by the test before each read. It must stay below 300, since the getter also writes a
// terminator at this position.
size_t longNameLength = 0;

// Ignores the index and the search type and reports the same row as found each time, so the length
// of the name is the only thing that varies between reads.
int longNameGetter(const QsIndexValues*, int, void* row) {
  auto* r = static_cast<LongNameRow*>(row);
  r->applIndex = static_cast<int32_t>(A);
  memset(r->name, 'n', longNameLength);
  r->name[longNameLength] = '\0';
  r->value = 7;
  return 1;
}

// Columns are numbered from 1 here and from 0 in MibVariable::columnIndex, so 2 pairs with the
// columnIndex of 1 in the test's variable.
const QsColumnDescriptor longNameColumns[] = {{2, QS_VALUE_NUMBER, offsetof(LongNameRow, value), "value"}};

// Initialised by position, so the entries must follow the member order. The index kinds and the
// index offsets are parallel arrays: integer with applIndex, string with name.
const QsTableDescriptor longNameTable = {
    "longNameEntry", 2, {QS_INDEX_INTEGER, QS_INDEX_STRING}, {0, 0}, 0,
    longNameGetter, &longNameRecord, sizeof(LongNameRow),
    {offsetof(LongNameRow, applIndex), offsetof(LongNameRow, name)}, sizeof longNameRecord.name,
    nullptr, 0, 0, 0,
    longNameColumns, 1, &longNameValues,
    "enter\n", "leave\n", "exit\n", "no data\n", "length\n", "longNameEntry : Index size too big.\n",
    {"fail 1\n", "fail 2\n"}};

TEST_F(HandlerTest, InstanceHoldsAtMost256SubIdentifiers) {
  UINT columnIds[] = {1, 3, 6, 1, 4, 1, 99, 1, 2};
  // The handler is null because the test calls qsReadTableColumn itself, which lets it pass a
  // table that is not in the MIB.
  MibVariable variable = {"value", {9, columnIds}, ASN_INTEGER, SNMP_ACCESS_READ_ONLY, 1, nullptr};
  // Equal to the column OID, so the instance is empty and the read starts from the first row.
  AsnObjectIdentifier name = {9, columnIds};

  longNameLength = 254;  // applIndex, length and 254 characters: 256
  // The binding takes ownership of the result and frees it at the end of the test.
  Binding fits(qsReadTableColumn(&longNameTable, &name, &variable, NEXT));
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(fits->name.idLength, 9u + 256u);

  // One character more makes 1 + 1 + 255 = 257 sub-identifiers. The getter still finds its row, so
  // the refusal comes from naming the answer.
  longNameLength = 255;
  off_t mark = logMark();
  EXPECT_EQ(qsReadTableColumn(&longNameTable, &name, &variable, NEXT), nullptr);
  EXPECT_NE(logSince(mark).find("longNameEntry : Index size too big.\n"), std::string::npos);
}

// ---- The descriptors agree with the MIB variable table ----

TEST(TableDescriptors, EveryServedColumnHasItsRowField) {
  // One cursor runs through the whole variable table and is not reset between descriptors, so the
  // descriptors must stand in the same order as the columns they serve.
  UINT i = 0;
  for (int t = 0; t < QS_TD_COUNT; ++t) {
    const QsTableDescriptor& table = qsTableDescriptors[t];
    SCOPED_TRACE(table.entryName);
    ASSERT_LT(i, MIB_VARIABLE_COUNT);
    // A table's columns are recognised as the run of neighbouring variables that share a handler;
    // a column placed elsewhere would break the run and shift the tables after it.
    MibTableHandler handler = mibVariableTable[i].handler;
    UINT count = 0;
    for (; i < MIB_VARIABLE_COUNT && mibVariableTable[i].handler == handler; ++i, ++count) {
      const MibVariable& v = mibVariableTable[i];
      // A table without a getter has no row to read from, so its columns are only stepped over;
      // the loop still advances the cursor for them.
      if (table.getter == nullptr) continue;
      const QsColumnDescriptor* found = nullptr;
      for (int c = 0; c < table.columnCount; ++c)
        if (table.columns[c].column == v.columnIndex + 1u) found = &table.columns[c];
      ASSERT_NE(found, nullptr) << v.name;
      EXPECT_STREQ(found->field, v.name);
      // For a number the MIB type is taken as it stands, since integers, ticks and the like share
      // that kind, so the comparison below says nothing about it. The octet string check after it
      // covers that case.
      BYTE type = found->kind == QS_VALUE_OID_TEXT ? ASN_OBJECTIDENTIFIER
                  : found->kind == QS_VALUE_NUMBER ? v.type
                                                   : ASN_OCTETSTRING;
      EXPECT_EQ(type, v.type) << v.name;
      if (found->kind == QS_VALUE_NUMBER) {
        EXPECT_NE(v.type, ASN_OCTETSTRING) << v.name;
      }
    }
    if (table.getter != nullptr) {
      // Each variable has found its descriptor column by now; equal counts also rule out
      // descriptor columns that no variable uses.
      EXPECT_EQ(table.columnCount, count);
    }
  }
  // The runs together must use up the variable table, so columns added without a descriptor of
  // their own are noticed here.
  EXPECT_EQ(i, MIB_VARIABLE_COUNT);
}

// ---- A GET-NEXT walk through request processing ----

TEST_F(HandlerTest, GetNextWalkCrossesColumnsTablesAndViews) {
  fake::addRow("QsGetApplRow", {A});
  fake::addRow("QsGetRdbmsRelRow", {A + 1, A});  // rdbmsDbIndex, applIndex
  fake::addRow("QsGetSrvLimitedResourceRow", fake::stringKey({A}, "LOCKS"));
  fake::addRow("QsGetSrvLimitedResourceRow", fake::stringKey({A}, "CHUNKS"));
  // The ID column is an OID text. Without a parsable value it would give no answer, and the walk
  // would lose the steps counted below.
  fake::tables["QsGetSrvLimitedResourceRow"].fill = [](void* p, const fake::Key&) {
    strcpy(static_cast<rdbmsSrvLimitedResourceRow*>(p)->rdbmsSrvLimitedResourceID, ".1.3.6.1.4.1.32473");
  };
  fake::addRow("QsGetSnmpRow", {A, 1});
  fake::addRow("QsGetSnmpRow", {A, 22});
  fake::tables["QsGetSnmpRow"].fill = [](void* p, const fake::Key&) {
    strcpy(static_cast<qsSnmpRow*>(p)->qsSnmpOID, ".1.3.6.1.2.1.27.1");
  };

  UINT startIds[] = {1, 3, 6, 1, 2, 1, 27};
  AsnObjectIdentifier start = {7, startIds};
  RFC1157VarBind binding = {};
  // The name needs its own allocated copy, because the binding is freed through
  // SnmpUtilVarBindFree at the end and the start array lives on the stack.
  ASSERT_TRUE(SnmpUtilOidCpy(&binding.name, &start));
  std::vector<std::string> columns;
  std::vector<std::vector<UINT>> names;
  int status = 0;
  // The binding is both request and answer, so each round asks for what follows the name just
  // returned. The bound of 200, against 50 expected steps, ends the loop if a wrong answer makes
  // the walk go round in circles.
  for (int step = 0; step < 200 && (status = ProcessPDURequest(&binding, NEXT)) == 0; ++step) {
    names.push_back(idsOf(binding.name));
    for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i) {
      // Comparing only the column's own length ignores the instance after it, which turns the
      // returned name back into a column name.
      const AsnObjectIdentifier& col = mibVariableTable[i].oid;
      if (SnmpUtilOidNCmp(&binding.name, &col, col.idLength) == 0) columns.push_back(mibVariableTable[i].name);
    }
  }
  SnmpUtilVarBindFree(&binding);
  // Running off the end of the MIB is the normal finish. A status of 0 here would mean that the
  // step bound stopped the walk.
  EXPECT_EQ(status, SNMP_ERRORSTATUS_NOSUCHNAME);

  // 14 applTable columns, 6 limited-resource columns for 2 rows, 2 rdbmsRel
  // columns, 11 qsSnmpTable columns for 2 rows.
  ASSERT_EQ(columns.size(), 14u + 12u + 2u + 22u);
  EXPECT_EQ(columns.front(), "applName");
  EXPECT_EQ(columns[13], "applFailedOutboundAssociations");
  EXPECT_EQ(columns[14], "rdbmsSrvLimitedResourceID");  // across the view, past assoc and rdbmsDb*
  EXPECT_EQ(columns[15], "rdbmsSrvLimitedResourceID");
  EXPECT_EQ(columns[26], "rdbmsRelState");
  EXPECT_EQ(columns[28], "qsSnmpName");  // into the private view
  EXPECT_EQ(columns.back(), "qsSnmpFailures");
  // A string index orders by length first: LOCKS before CHUNKS.
  EXPECT_EQ(names[14], cat(cat(idsOf(column("rdbmsSrvLimitedResourceID")->oid), {A, 5}), chars("LOCKS")));
  EXPECT_EQ(names[15], cat(cat(idsOf(column("rdbmsSrvLimitedResourceID")->oid), {A, 6}), chars("CHUNKS")));
  EXPECT_EQ(names[26], cat(idsOf(column("rdbmsRelState")->oid), {A + 1, A}));
  // Each name must be strictly greater than the one before; an equal or smaller one would make a
  // manager repeat rows or loop.
  for (size_t k = 1; k < names.size(); ++k) {
    AsnObjectIdentifier a = {static_cast<UINT>(names[k - 1].size()), names[k - 1].data()};
    AsnObjectIdentifier b = {static_cast<UINT>(names[k].size()), names[k].data()};
    // NCmp over the longer length is the lexicographic order on every
    // platform (wine's SnmpUtilOidCmp puts shorter names first).
    EXPECT_LT(SnmpUtilOidNCmp(&a, &b, std::max(a.idLength, b.idLength)), 0) << "step " << k;
  }
  for (const std::string& c : columns) {
    // rfind with position 0 can match only at the start, so it returns 0 exactly when the column
    // name begins with the prefix. These are the tables without rows, which the walk has to skip.
    EXPECT_NE(c.rfind("assoc", 0), 0u) << c;
    EXPECT_NE(c.rfind("rdbmsDbParam", 0), 0u) << c;
    EXPECT_NE(c.rfind("rdbmsDbLimitedResource", 0), 0u) << c;
  }
}

}  // namespace
}  // namespace qstest

// The table, active-table and fragment finders over trees built here: the
// edge cases of the walks, and the ordered indexes answering exactly as the
// list walks they stand in for.
#include <stdint.h>

#include <tuple>
#include <vector>

#include "list_fixture.h"

namespace {

using qstest::DatabaseShape;
using qstest::kAppl;
using qstest::kBase;

// The key of a row found, or all zero for none.
typedef std::tuple<int, int, int> Key;

Key tableKey(int a, int r, int id, int t) {
  qsTableRow row;
  memset(&row, 0, sizeof row);
  if (QsGetTableRow(a, r, id, t, &row) != 1) return Key(0, 0, 0);
  return Key(row.rdbmsDbIndex, row.tabid, 0);
}
Key activeKey(int a, int r, int id, int t) {
  qsActiveTableRow row;
  memset(&row, 0, sizeof row);
  if (QsGetActiveTableRow(a, r, id, t, &row) != 1) return Key(0, 0, 0);
  return Key(row.rdbmsDbIndex, row.tabid, 0);
}
Key fragmentKey(int a, int r, int id, int k, int t) {
  qsFragmentRow row;
  memset(&row, 0, sizeof row);
  if (QsGetFragmentRow(a, r, id, k, t, &row) != 1) return Key(0, 0, 0);
  return Key(row.rdbmsDbIndex, row.tabid, row.fragmentNumber);
}

// Four databases: one with a table of the largest tabid, one empty, tables
// with and without fragments and activity.
const std::vector<DatabaseShape> kTree = {
    {{1, 0, false}, {100, 3, true}, {101, 0, false}, {205, 2, false}},
    {},
    {{2, 0, true}, {7, 1, true}},
    {{0x7ffffffeu, 2, true}, {0xffffffffu, 0, false}},
};

class TableFindersTest : public qstest::ListTest {};

TEST_F(TableFindersTest, TableRowsInIndexOrderAcrossDatabases) {
  use(kTree);
  struct {
    int a, r, id, t;
    Key want;
  } cases[] = {
      {kAppl, kBase + 1, 1, SEARCH_EXACT, Key(kBase + 1, 1, 0)},
      {kAppl, kBase + 1, 102, SEARCH_EXACT, Key(0, 0, 0)},  // a larger tabid exists
      {kAppl, kBase + 2, 1, SEARCH_EXACT, Key(0, 0, 0)},    // empty database
      {kAppl + 1, kBase + 1, 1, SEARCH_EXACT, Key(0, 0, 0)},
      {kAppl, kBase + 5, 1, SEARCH_EXACT, Key(0, 0, 0)},
      {kAppl, kBase + 1, 102, SEARCH_NEXT, Key(kBase + 1, 205, 0)},
      {kAppl, kBase + 1, 206, SEARCH_NEXT, Key(kBase + 3, 2, 0)},  // past the empty one
      {kAppl, 0, 0, SEARCH_NEXT, Key(kBase + 1, 1, 0)},
      {kAppl - 1, kBase + 4, 500, SEARCH_NEXT, Key(kBase + 1, 1, 0)},  // below the server: first row
      {kAppl, kBase + 4, -1, SEARCH_NEXT, Key(kBase + 4, -1, 0)},      // unsigned: the largest tabid
      {kAppl, kBase + 4, 0x7fffffff, SEARCH_NEXT, Key(kBase + 4, -1, 0)},
      {kAppl, kBase + 5, 1, SEARCH_NEXT, Key(0, 0, 0)},
      {kAppl + 1, 0, 0, SEARCH_NEXT, Key(0, 0, 0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, tableKey(c.a, c.r, c.id, c.t)) << c.a << " " << c.r << " " << c.id << " " << c.t;
}

TEST_F(TableFindersTest, ActiveRowsSkipTablesWithoutActivity) {
  use(kTree);
  struct {
    int r, id, t;
    Key want;
  } cases[] = {
      {kBase + 1, 1, SEARCH_EXACT, Key(0, 0, 0)},  // the table exists but is not active
      {kBase + 1, 100, SEARCH_EXACT, Key(kBase + 1, 100, 0)},
      {kBase + 1, 1, SEARCH_NEXT, Key(kBase + 1, 100, 0)},    // same database first
      {kBase + 1, 101, SEARCH_NEXT, Key(kBase + 3, 2, 0)},    // then the next with an active table
      {kBase + 3, 3, SEARCH_NEXT, Key(kBase + 3, 7, 0)},
      {kBase + 4, 0x7fffffff, SEARCH_NEXT, Key(0, 0, 0)},  // the largest tabid is not active
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, activeKey(kAppl, c.r, c.id, c.t)) << c.r << " " << c.id;
}

TEST_F(TableFindersTest, FragmentRowsAcrossTablesAndDatabases) {
  use(kTree);
  struct {
    int r, id, k, t;
    Key want;
  } cases[] = {
      {kBase + 1, 100, 2, SEARCH_EXACT, Key(kBase + 1, 100, 2)},
      {kBase + 1, 100, 4, SEARCH_EXACT, Key(0, 0, 0)},
      {kBase + 1, 100, 0, SEARCH_EXACT, Key(0, 0, 0)},
      {kBase + 1, 101, 1, SEARCH_EXACT, Key(0, 0, 0)},  // a table without fragments
      {kBase + 1, 1, 1, SEARCH_NEXT, Key(kBase + 1, 100, 1)},
      {kBase + 1, 100, 0, SEARCH_NEXT, Key(kBase + 1, 100, 1)},
      {kBase + 1, 100, 4, SEARCH_NEXT, Key(kBase + 1, 205, 1)},   // last fragment: the next table's first
      {kBase + 1, 205, 3, SEARCH_NEXT, Key(kBase + 3, 7, 1)},     // then the next database's
      {kBase + 1, 100, -1, SEARCH_NEXT, Key(kBase + 1, 205, 1)},  // unsigned number
      {kBase + 4, 0x7ffffffe, 3, SEARCH_NEXT, Key(0, 0, 0)},      // nothing after the largest tabid
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, fragmentKey(kAppl, c.r, c.id, c.k, c.t)) << c.r << " " << c.id << " " << c.k;
}

// A step that lands on a later table (the one asked for has no such
// fragment or does not exist) starts at that table's first fragment: the
// number asked for belongs to the earlier table. Through the indexes and
// through the list walks (a last database out of tabid order).
TEST_F(TableFindersTest, AFragmentStepToALaterTableStartsAtItsFirstFragment) {
  struct {
    int r, id, k;
    Key want;
  } cases[] = {
      {kBase + 1, 2, 2, Key(kBase + 1, 100, 1)},    // no table 2: table 100 from its first
      {kBase + 1, 99, 3, Key(kBase + 1, 100, 1)},
      {kBase + 1, 102, 2, Key(kBase + 1, 205, 1)},  // table 205 has 2 fragments
      {kBase + 1, 102, 3, Key(kBase + 1, 205, 1)},  // not passed over for the next database
      {kBase + 1, 100, 3, Key(kBase + 1, 100, 3)},  // the table asked for keeps the number
      {kBase + 3, 3, 1, Key(kBase + 3, 7, 1)},
      {kBase + 4, 5, 2, Key(kBase + 4, 0x7ffffffe, 1)},
  };
  std::vector<DatabaseShape> unordered = kTree;
  unordered.push_back({{50, 1, true}, {40, 1, true}});
  const std::vector<DatabaseShape>* trees[] = {&kTree, &unordered};
  for (const std::vector<DatabaseShape>* tree : trees) {
    use(*tree);
    for (const auto& c : cases)
      EXPECT_EQ(c.want, fragmentKey(kAppl, c.r, c.id, c.k, SEARCH_NEXT))
          << tree->size() << " databases: " << c.r << " " << c.id << " " << c.k;
  }
}

TEST_F(TableFindersTest, NoRowWhileTheServerIsNotUpOrForBadArguments) {
  use(kTree);
  qsTableRow row;
  qsFragmentRow frag;
  EXPECT_EQ(0, QsGetTableRow(kAppl, kBase + 1, 1, 0, &row));
  EXPECT_EQ(0, QsGetTableRow(kAppl, kBase + 1, 1, SEARCH_EXACT, nullptr));
  EXPECT_EQ(0, QsGetFragmentRow(kAppl, kBase + 1, 100, 1, 7, &frag));
  sib_->status = QS_STATUS_HALTED;
  EXPECT_EQ(Key(0, 0, 0), tableKey(kAppl, 0, 0, SEARCH_NEXT));
  EXPECT_EQ(Key(0, 0, 0), fragmentKey(kAppl, 0, 0, 0, SEARCH_NEXT));
}

TEST_F(TableFindersTest, DatabaseCountAboveTheListAnswersNoFragment) {
  // A count that says more databases than the list holds: the fragment
  // walk that reaches the missing one stops with no row.
  use(build({{{1, 1, false}}}), 3);
  EXPECT_EQ(Key(kBase + 1, 1, 1), fragmentKey(kAppl, 0, 0, 0, SEARCH_NEXT));
  EXPECT_EQ(Key(0, 0, 0), fragmentKey(kAppl, kBase + 1, 1, 2, SEARCH_NEXT));
  EXPECT_EQ(Key(0, 0, 0), fragmentKey(kAppl, kBase + 2, 1, 1, SEARCH_EXACT));
  EXPECT_EQ(Key(0, 0, 0), tableKey(kAppl, kBase + 2, 1, SEARCH_NEXT));
}

// The indexes against the list walks: the same tree once ordered (searched
// through the indexes) and once with a last database out of tabid order
// (which makes every finder walk the lists). Every answer outside that last
// database must agree.
TEST_F(TableFindersTest, IndexesAnswerAsTheListWalks) {
  std::vector<DatabaseShape> tree = kTree;
  tree.insert(tree.begin() + 1, DatabaseShape{{3, 1, true}, {4, 2, false}, {9, 0, true}});
  DatabaseEntry* ordered = build(tree);
  int count = static_cast<int>(tree.size());
  tree.push_back({{50, 1, true}, {40, 1, true}});
  DatabaseEntry* walked = build(tree);
  const int past = kBase + count + 1;  // the extra database of the walked tree

  std::vector<int> tabids = {0, 1, -1, 0x7fffffff};
  for (const DatabaseShape& d : tree)
    for (const auto& t : d)
      for (int delta : {-1, 0, 1}) tabids.push_back(static_cast<int>(t.tabid) + delta);
  std::vector<int> dbs = {0, 1, kBase};
  for (int n = 1; n <= count; n++) dbs.push_back(kBase + n);
  const int types[] = {SEARCH_EXACT, SEARCH_NEXT};
  for (int a : {kAppl - 1, kAppl})
    for (int r : dbs)
      for (int id : tabids)
        for (int t : types) {
          use(ordered, count);
          Key table = tableKey(a, r, id, t), active = activeKey(a, r, id, t);
          std::vector<Key> fragments;
          for (int k : {-1, 0, 1, 2, 3}) fragments.push_back(fragmentKey(a, r, id, k, t));
          use(walked, count + 1);
          auto same = [&](const Key& indexed, const Key& walk) {
            return std::get<0>(walk) == past ? indexed == Key(0, 0, 0) : indexed == walk;
          };
          EXPECT_TRUE(same(table, tableKey(a, r, id, t))) << a << " " << r << " " << id << " " << t;
          EXPECT_TRUE(same(active, activeKey(a, r, id, t))) << a << " " << r << " " << id << " " << t;
          int i = 0;
          for (int k : {-1, 0, 1, 2, 3})
            EXPECT_TRUE(same(fragments[i++], fragmentKey(a, r, id, k, t)))
                << a << " " << r << " " << id << " " << k << " " << t;
        }
}

TEST_F(TableFindersTest, ARebuiltTreeIsSearchedAfresh) {
  use(kTree);
  EXPECT_EQ(Key(kBase + 1, 1, 0), tableKey(kAppl, 0, 0, SEARCH_NEXT));
  // The database refresh frees the tree and builds a new one, perhaps at the
  // same addresses; freeing the tables drops the index.
  for (DatabaseEntry* d = sib_->dbList; d != nullptr; d = d->next) qsFreeTableList(d);
  EXPECT_EQ(Key(0, 0, 0), tableKey(kAppl, 0, 0, SEARCH_NEXT));
  DatabaseEntry* other = build({{{42, 1, false}}});
  sib_->dbList->tables = other->tables;
  other->tables = nullptr;
  qsInvalidateTableIndex();  // as the table refresh does when it fills a list
  EXPECT_EQ(Key(kBase + 1, 42, 0), tableKey(kAppl, 0, 0, SEARCH_NEXT));
  EXPECT_EQ(Key(kBase + 1, 42, 1), fragmentKey(kAppl, 0, 0, 0, SEARCH_NEXT));
}

}  // namespace

namespace {

class TableHelpersTest : public qstest::ListTest {};

TEST_F(TableHelpersTest, TablesAndFragmentsPlaceADatabaseInTheirDbspaces) {
  use(build({{{1, 2, false}, {2, 0, false}}}), 1);
  TableEntry* t = sib_->dbList->tables;
  t->partnum = 0;
  t->fragmentList->partn = (3u << 20) | 7;
  t->fragmentList->next->partn = (4u << 20) | 1;
  t->next->partnum = (5u << 20) | 2;
  for (int d : {3, 4, 5}) EXPECT_EQ(1, qsTableListInDbspace(sib_->dbList, d)) << d;
  for (int d : {1, 6}) EXPECT_EQ(0, qsTableListInDbspace(sib_->dbList, d)) << d;
  // Without the server's memory no dbspace has a name.
  EXPECT_STREQ("", qsGetDbspaceNameFromNumber(0, 3));
  EXPECT_EQ(nullptr, qsGetDbspaceInfoFromNumber(0, 3));
}

}  // namespace

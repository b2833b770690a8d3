// The qsBarTable getter over backup histories built here: index order, the
// walk from one action to the next, exact misses, and a list out of order
// answered as its walk answers.
#include <tuple>
#include <vector>

#include "list_fixture.h"

namespace {

using qstest::kAppl;

typedef std::pair<int, int> Ids;

class BarGetterTest : public qstest::ListTest {
 protected:
  void history(const std::vector<Ids>& ids) {
    BarEntry** tail = &sib_->barList;
    for (const Ids& i : ids) {
      BarEntry* e = new BarEntry();
      e->row.applIndex = kAppl;
      e->row.actionId = i.first;
      e->row.objectId = i.second;
      snprintf(e->row.qsBarObjectName, sizeof e->row.qsBarObjectName, "dbs%d", i.second);
      *tail = e;
      tail = &e->next;
    }
    qsInvalidateBarIndex();
  }
  Ids get(int a, int aid, int oid, int t) {
    qsBarRow row;
    memset(&row, 0, sizeof row);
    if (QsGetBarRow(a, aid, oid, t, &row) != 1) return Ids(0, 0);
    return Ids(row.actionId, row.objectId);
  }
};

struct BarCase {
  int a, aid, oid, t;
  Ids want;
};

const BarCase kCases[] = {
    {kAppl, 2, 5, SEARCH_EXACT, Ids(2, 5)},
    {kAppl, 2, 6, SEARCH_EXACT, Ids(0, 0)},  // no such object under the action
    {kAppl, 2, 3, SEARCH_NEXT, Ids(2, 3)},
    {kAppl, 2, 4, SEARCH_NEXT, Ids(2, 5)},   // two objects of one action, in order
    {kAppl, 2, 6, SEARCH_NEXT, Ids(7, 1)},   // past the last object: the next action
    {kAppl, 0, 0, SEARCH_NEXT, Ids(1, 4)},
    {kAppl - 1, 9, 9, SEARCH_NEXT, Ids(1, 4)},  // below the server: the first row
    {kAppl, 7, 2, SEARCH_NEXT, Ids(0, 0)},
    {kAppl + 1, 0, 0, SEARCH_NEXT, Ids(0, 0)},
    {kAppl, 1, 4, 0, Ids(0, 0)},
};

TEST_F(BarGetterTest, RowsInActionThenObjectOrder) {
  history({{1, 4}, {2, 3}, {2, 5}, {7, 1}});
  for (const BarCase& c : kCases) EXPECT_EQ(c.want, get(c.a, c.aid, c.oid, c.t)) << c.aid << " " << c.oid;
  qsBarRow row;
  EXPECT_EQ(0, QsGetBarRow(kAppl, 1, 4, SEARCH_EXACT, nullptr));
  ASSERT_EQ(1, QsGetBarRow(kAppl, 2, 5, SEARCH_EXACT, &row));
  EXPECT_STREQ("dbs5", row.qsBarObjectName);
  sib_->status = QS_STATUS_DOWN;
  EXPECT_EQ(Ids(0, 0), get(kAppl, 0, 0, SEARCH_NEXT));
}

TEST_F(BarGetterTest, ListOutOfOrderIsWalked) {
  // A walk takes the first entry at or after the action id, then moves past
  // that action's smaller object ids: here (5, 1) comes before (2, 3).
  history({{5, 1}, {2, 3}, {2, 8}});
  EXPECT_EQ(Ids(5, 1), get(kAppl, 2, 3, SEARCH_NEXT));
  EXPECT_EQ(Ids(0, 0), get(kAppl, 2, 3, SEARCH_EXACT));
  EXPECT_EQ(Ids(5, 1), get(kAppl, 5, 1, SEARCH_EXACT));
}

TEST_F(BarGetterTest, AReplacedListIsSearchedAfresh) {
  history({{1, 1}});
  EXPECT_EQ(Ids(1, 1), get(kAppl, 0, 0, SEARCH_NEXT));
  qsFreeBarTable(0);
  EXPECT_EQ(Ids(0, 0), get(kAppl, 0, 0, SEARCH_NEXT));
  history({{3, 2}});
  EXPECT_EQ(Ids(3, 2), get(kAppl, 0, 0, SEARCH_NEXT));
}

}  // namespace

// A server information block of server 0, up, whose database tree and
// backup history a test builds by hand; everything is freed after the test.
#ifndef QS_TESTS_TABLE_ROWS_LIST_FIXTURE_H
#define QS_TESTS_TABLE_ROWS_LIST_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "qssnmpapi/bar_index.h"
#include "qssnmpapi/db_list.h"
#include "qssnmpapi/rows.h"
#include "qssnmpapi/sib.h"
#include "qssnmpapi/table_list.h"

namespace qstest {

const int kAppl = QS_APPL_INDEX(0);
const int kBase = QS_DB_INDEX_BASE(0);

// One table for build to make. tabid is unsigned so that a test can write 0xffffffffu, which the
// row's int32_t holds as -1.
struct TableShape {
  unsigned tabid;
  int fragments;  // numbered 1..fragments
  bool active;
};
// Tables keep the order given here: build does not sort, so {50, 40} yields a list out of tabid
// order. An empty shape is a database without tables.
typedef std::vector<TableShape> DatabaseShape;

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sib_ = new SIB();
    sib_->serverNumber = 0;
    sib_->status = QS_STATUS_UP;
    serverTable[0] = sib_;
    currentSib = sib_;
  }
  void TearDown() override {
    // Goes through built_ rather than dbList, since a test may build several trees and install
    // only one at a time.
    for (DatabaseEntry* d : built_) {
      qsFreeTableList(d);
      delete d;
    }
    // Takes only the server number, so it runs while serverTable[0] still names the block.
    qsFreeBarTable(0);
    serverTable[0] = nullptr;
    currentSib = nullptr;
    delete sib_;
  }

  // A database list from shapes, not yet given to the SIB.
  DatabaseEntry* build(const std::vector<DatabaseShape>& dbs) {
    DatabaseEntry* head = nullptr;
    // tail points at the link to fill next, head at first, so the first entry needs no special
    // case; tt and ft work likewise.
    DatabaseEntry** tail = &head;
    int position = 0;
    for (const DatabaseShape& shape : dbs) {
      DatabaseEntry* d = new DatabaseEntry();
      built_.push_back(d);
      // Counts empty databases too: with the second of three shapes empty, the third still gets
      // kBase + 3.
      position++;
      TableEntry** tt = &d->tables;
      for (const TableShape& ts : shape) {
        TableEntry* t = new TableEntry();
        t->row.applIndex = kAppl;
        t->row.rdbmsDbIndex = kBase + position;
        t->row.tabid = static_cast<int32_t>(ts.tabid);
        t->row.qsTableType = 1;
        t->row.qsTableFragments = ts.fragments;
        FragmentEntry** ft = &t->fragmentList;
        for (int k = 1; k <= ts.fragments; k++) {
          FragmentEntry* f = new FragmentEntry();
          f->row.applIndex = kAppl;
          f->row.rdbmsDbIndex = t->row.rdbmsDbIndex;
          f->row.tabid = t->row.tabid;
          f->row.fragmentNumber = k;
          *ft = f;
          ft = &f->next;
        }
        if (ts.active) {
          t->active = new ActiveTableInfo();
          t->active->applIndex = kAppl;
          t->active->rdbmsDbIndex = t->row.rdbmsDbIndex;
          t->active->tabid = t->row.tabid;
          t->active->qsActiveTableStatus = 1;
        }
        *tt = t;
        tt = &t->next;
      }
      *tail = d;
      tail = &d->next;
    }
    return head;
  }

  // count is separate from the list so that a test can claim more databases than it holds. The
  // index is dropped because it may describe the tree used before.
  void use(DatabaseEntry* head, int count) {
    sib_->dbList = head;
    sib_->dbCount = count;
    qsInvalidateTableIndex();
  }
  void use(const std::vector<DatabaseShape>& dbs) { use(build(dbs), static_cast<int>(dbs.size())); }

  SIB* sib_ = nullptr;
  // Every database build has made, installed or not; TearDown frees them, so tests must not.
  std::vector<DatabaseEntry*> built_;
};

}  // namespace qstest

#endif

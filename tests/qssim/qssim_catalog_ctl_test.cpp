// The control commands that change the catalogs: what they write into the
// catalog databases, and their refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/catalog_rows.h"
#include "tests/support/qssim_fixture.h"

namespace {

class QssimCatalogCtl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qssimStart(sim, qssimDemoScenario(), "CatalogCtl")) << sim.error;
  }
  void TearDown() override { qssimStop(sim); }

  std::string ctl(const std::vector<std::string>& words) {
    std::string reply;
    qssimCtl(sim, words, &reply);
    while (!reply.empty() && reply.back() == '\n') reply.pop_back();
    return reply;
  }
  // The rows of a query on a catalog file, columns joined by '|'.
  std::vector<std::string> rows(const std::string& catalog, const std::string& sql) {
    return qsCatalogRows(sim.installDir + "/data/" + catalog + ".db", sql);
  }
  QssimInstance sim;
};

TEST_F(QssimCatalogCtl, TablesAddedAndDroppedInTheCatalog) {
  // stores lies in dataspace (number 2); its tables run up to tabid 102.
  EXPECT_EQ("OK 103", ctl({"table", "add", "stores", "stock"}));
  EXPECT_EQ("OK 104", ctl({"table", "add", "stores", "stockview", "V"}));
  EXPECT_EQ("OK 105", ctl({"table", "add", "stores", "hist", "T", "rootspace"}));
  std::vector<std::string> added =
      rows("stores", "select tabname, tabtype, partnum >> 20, partnum != 0 from systables where tabid > 102 order by tabid");
  EXPECT_EQ((std::vector<std::string>{"stock|T|2|1", "stockview|V|0|0", "hist|T|1|1"}), added);
  // A new partition has a header, and it is not one of another table's.
  std::vector<std::string> partnum = rows("stores", "select partnum from systables where tabname = 'stock'");
  ASSERT_EQ(1u, partnum.size());
  EXPECT_EQ(1u, rows("sysmaster", "select nptotal from sysptnhdr where partnum = " + partnum[0]).size());
  EXPECT_EQ(0u, rows("stores", "select partnum from systables where partnum != 0 group by partnum"
                               " having count(*) > 1").size());

  EXPECT_EQ("OK", ctl({"table", "drop", "stores", "stock"}));
  EXPECT_EQ(0u, rows("stores", "select * from systables where tabname = 'stock'").size());
  struct {
    std::vector<std::string> words;
    const char* reply;
  } refused[] = {
      {{"table", "add", "stores", "hist"}, "ERR table hist exists"},
      {{"table", "add", "nodb", "x"}, "ERR no database nodb"},
      {{"table", "add", "stores", "x", "Q"}, "ERR usage: table add DATABASE NAME [T|V|P|S [DBSPACE]]"},
      {{"table", "add", "stores", "x", "T", "nospace"}, "ERR no dbspace nospace"},
      {{"table", "drop", "stores", "stock"}, "ERR no table stores:stock"},
  };
  for (const auto& c : refused) EXPECT_EQ(c.reply, ctl(c.words));
}

TEST_F(QssimCatalogCtl, BackupsRecordedWithTheirObjectAndLevel) {
  // The demo's history ends with action 4; dataspace was object 2.
  EXPECT_EQ("OK 5 2", ctl({"backup", "add", "dataspace", "ND", "0", "1", "2025-01-02 03:04:05"}));
  EXPECT_EQ("OK 6 4", ctl({"backup", "add", "newspace", "R", "131"}));
  EXPECT_EQ((std::vector<std::string>{"5|2|1|0|2025-01-02 03:04:05", "6|4|1|131|"}),
            rows("sysutils", "select act_aid, act_oid, act_type, act_status, case when act_aid = 5 then act_end"
                             " else '' end from bar_action where act_aid > 4 order by act_aid"));
  // A failed action has no instance; the new object is recorded once.
  EXPECT_EQ((std::vector<std::string>{"5|2|1"}), rows("sysutils", "select ins_aid, ins_oid, ins_level from"
                                                                  " bar_instance where ins_aid > 4"));
  EXPECT_EQ((std::vector<std::string>{"newspace|R"}), rows("sysutils", "select obj_name, obj_type from bar_object"
                                                                       " where obj_oid = 4"));
  const char* usage = "ERR usage: backup add OBJECT [TYPE [STATUS [LEVEL [\"YYYY-MM-DD hh:mm:ss\"]]]]";
  EXPECT_EQ(usage, ctl({"backup", "add", "dataspace", "R", "0", "0", "yesterday"}));
  EXPECT_EQ(usage, ctl({"backup", "add", "dataspace", "R", "x"}));
  EXPECT_EQ(usage, ctl({"backup", "add"}));
}

}  // namespace

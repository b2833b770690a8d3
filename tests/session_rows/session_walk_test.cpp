// Walks of the session and lock tables: the ordered index answers every step
// as the plain chain search does, also after sessions were added and
// dropped, and a walk that runs while sessions come and go sees every
// session that lasts through it exactly once.
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "session_fixture.h"

namespace qssess {
namespace {

// Time columns move with the clock: rows are compared without them.
qsSessionRow timeless(qsSessionRow r) {
  r.qsSessionUserTime = 0;
  return r;
}
qsLockRow timeless(qsLockRow r) {
  r.qsLockGrantTime = 0;
  return r;
}
template <typename Row>
bool sameRow(const Row& a, const Row& b) {
  Row x = timeless(a), y = timeless(b);
  return memcmp(&x, &y, sizeof x) == 0;
}

// A GET-NEXT walk of one column as the handler makes it: from the start
// values, then the last answer's index with its last component raised.
std::vector<qsSessionRow> walkSessions() {
  std::vector<qsSessionRow> rows;
  qsSessionRow r;
  for (int next = 1; sessionRow(next, r, SEARCH_NEXT); next = r.sessionId + 1) rows.push_back(r);
  return rows;
}
std::vector<qsLockRow> walkLocks() {
  std::vector<qsLockRow> rows;
  qsLockRow r;
  for (int session = 1, number = 1; lockRow(session, number, r, SEARCH_NEXT);
       session = r.sessionId, number = r.lockNumber + 1)
    rows.push_back(r);
  return rows;
}

template <typename Row>
void expectSameWalks(const std::vector<Row>& indexed, const std::vector<Row>& walked) {
  ASSERT_EQ(walked.size(), indexed.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_TRUE(sameRow(indexed[i], walked[i])) << "row " << i;
}

// Both searches, for every identifier around the chain's, exact and next.
void expectSameSteps(int highest) {
  for (int id = -1; id <= highest + 2; ++id)
    for (int type : {SEARCH_EXACT, SEARCH_NEXT}) {
      qsSessionRow a, b;
      qsSetSessionIndexEnabled(1);
      bool fa = sessionRow(id, a, type);
      qsSetSessionIndexEnabled(0);
      bool fb = sessionRow(id, b, type);
      qsSetSessionIndexEnabled(1);
      ASSERT_EQ(fb, fa) << "session " << id << " type " << type;
      if (fa) {
        EXPECT_TRUE(sameRow(a, b)) << "session " << id << " type " << type;
      }
    }
}

std::string generated(int sessions, int locks) {
  std::string dir = qssimTempDir("h11gen");
  if (dir.empty()) return "";
  std::string path = dir + "/generated.json";
  std::string out;
  EXPECT_EQ(0, qssimCommand({"generate", "--out", path, "--sessions", std::to_string(sessions), "--locks",
                             std::to_string(locks), "--databases", "3", "--tables", "6"},
                            &out))
      << out;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  qssimRemoveDir(dir);
  return text.str();
}

TEST_F(SessionRowsTest, IndexAnswersEveryStepAsTheChainSearch) {
  startOnJson(generated(300, 3));
  unsigned builds = qsSessionIndexBuilds();
  std::vector<qsSessionRow> indexed = walkSessions();
  // One build for the walk and one more at its end (a miss is checked
  // against a fresh index), not one per step.
  EXPECT_LE(qsSessionIndexBuilds() - builds, 2u);
  ASSERT_EQ(300u, indexed.size());
  std::vector<qsLockRow> indexedLocks = walkLocks();
  EXPECT_EQ(900u, indexedLocks.size());
  qsSetSessionIndexEnabled(0);
  std::vector<qsSessionRow> walked = walkSessions();
  std::vector<qsLockRow> walkedLocks = walkLocks();
  qsSetSessionIndexEnabled(1);
  expectSameWalks(indexed, walked);
  expectSameWalks(indexedLocks, walkedLocks);
  expectSameSteps(300);

  // Added and dropped between two walks: the second walk shows them.
  std::string added = ctl({"session", "add", "newcomer"});
  ASSERT_EQ("301", added);
  ASSERT_EQ("OK", ctl({"session", "drop", "150"}));
  ASSERT_EQ("OK", ctl({"session", "drop", "1"}));
  ASSERT_EQ("1", ctl({"lock", "add", "301", "db1", "tab2", "4242"}));
  indexed = walkSessions();
  ASSERT_EQ(299u, indexed.size());
  EXPECT_EQ(2, indexed.front().sessionId);
  EXPECT_EQ(301, indexed.back().sessionId);
  EXPECT_STREQ("newcomer", indexed.back().qsSessionUserName);
  for (const qsSessionRow& r : indexed) EXPECT_NE(150, r.sessionId);
  indexedLocks = walkLocks();
  ASSERT_EQ(900u - 6u + 1u, indexedLocks.size());
  EXPECT_EQ(301, indexedLocks.back().sessionId);
  EXPECT_STREQ("tab2", indexedLocks.back().qsLockTableName);
  EXPECT_EQ(4242, indexedLocks.back().qsLockRowId);
  qsSetSessionIndexEnabled(0);
  walked = walkSessions();
  walkedLocks = walkLocks();
  qsSetSessionIndexEnabled(1);
  expectSameWalks(indexed, walked);
  expectSameWalks(indexedLocks, walkedLocks);
  expectSameSteps(301);
}

TEST_F(SessionRowsTest, WalkWhileSessionsComeAndGoSeesEveryLastingSessionOnce) {
  startOnJson(generated(200, 1));
  // Sessions 2, 4, ..., 40 and every session added come and go; the others
  // last through every walk.
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread churn([&] {
    std::vector<std::string> added;
    int victim = 2;
    while (!stop) {
      std::string reply;
      if (victim <= 40 && qssimCtl(sim_, {"session", "drop", std::to_string(victim)}, &reply) == 0) victim += 2;
      if (qssimCtl(sim_, {"session", "add"}, &reply) == 0 && reply.size() > 3) added.push_back(reply.substr(3, reply.find('\n') - 3));
      if (added.size() > 3) {
        qssimCtl(sim_, {"session", "drop", added.front()}, &reply);
        added.erase(added.begin());
      }
      changes++;
    }
  });
  int walks = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until || changes < 20) {
    std::vector<qsSessionRow> rows = walkSessions();
    std::map<int, int> seen;
    int previous = 0;
    for (const qsSessionRow& r : rows) {
      EXPECT_GT(r.sessionId, previous);
      previous = r.sessionId;
      seen[r.sessionId]++;
    }
    for (int id = 1; id <= 200; ++id) {
      if (id % 2 == 0 && id <= 40) continue;
      ASSERT_EQ(1, seen[id]) << "session " << id << " in walk " << walks << " after " << changes << " changes";
    }
    ++walks;
  }
  stop = true;
  churn.join();
  EXPECT_GT(walks, 1);
  // After the churn, both searches agree again.
  std::vector<qsSessionRow> indexed = walkSessions();
  qsSetSessionIndexEnabled(0);
  std::vector<qsSessionRow> walked = walkSessions();
  qsSetSessionIndexEnabled(1);
  expectSameWalks(indexed, walked);
}

}  // namespace
}  // namespace qssess

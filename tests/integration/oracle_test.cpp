// The request oracle: on a quiet server, what the agent serves is the set of
// names of a reference walk (GET-NEXT from the first view to the end). Every
// other request is then judged by that set alone: a GET answers iff its name
// was walked, a GET-NEXT answers the first walked name after its name (the
// end of the MIB when none follows), and a request of several bindings
// answers each as it would alone (a GET fails at its first name that was
// not walked). Requests: edge values in every index position of the first
// and last instance of every column, then random names near and between the
// walked ones (the instance itself, cut, extended, one sub-identifier moved
// by one or set to an edge, names between two neighbours, random instances
// under a column), alone and in lists of up to eight.
//
// One test per scenario: the bundled ones (many-fold flags and a free log
// slot, sessions and locks, tables and fragments) and a generated server
// with many sessions, locks, tables and fragments. QS_ORACLE_REQUESTS sets
// the number of random requests (default 10,000 per scenario) and
// QS_ORACLE_SEED the seed; the reliability campaign runs a long form.
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <set>

#include "tests/integration/served_names.h"

namespace qsint {
namespace {

const UINT kEdgeValues[] = {0u, 1u, 0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

unsigned envNumber(const char* name, unsigned fallback) {
  const char* v = getenv(name);
  return v != nullptr && *v != '\0' ? static_cast<unsigned>(strtoul(v, nullptr, 10)) : fallback;
}

// Several bindings in one request, as the host passes a PDU on.
struct ListAnswer {
  AsnInteger32 status = 0, index = 0;
  std::vector<Oid> names;
};
ListAnswer queryList(BYTE request, const std::vector<Oid>& oids) {
  std::vector<RFC1157VarBind> binds(oids.size());
  for (size_t i = 0; i < oids.size(); i++) {
    memset(&binds[i], 0, sizeof binds[i]);
    Oid ids = oids[i];
    AsnObjectIdentifier src = {static_cast<UINT>(ids.size()), ids.data()};
    SnmpUtilOidCpy(&binds[i].name, &src);
    binds[i].value.asnType = ASN_NULL;
  }
  RFC1157VarBindList list = {binds.data(), static_cast<UINT>(binds.size())};
  ListAnswer a;
  SnmpExtensionQuery(request, &list, &a.status, &a.index);
  for (RFC1157VarBind& b : binds) {
    a.names.emplace_back(b.name.ids, b.name.ids + b.name.idLength);
    SnmpUtilVarBindFree(&b);
  }
  return a;
}

class OracleTest : public IntegrationTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The scenario file of a parameter.
  std::string scenarioFile(const std::string& name) {
    std::string demo = qssimDemoScenario();
    std::string dir = demo.substr(0, demo.rfind('/') + 1);
    if (name != "generated") return dir + name + ".json";
    std::string out = dir_ + "/generated.json";
    std::string output;
    int rc = qssimCommand({"generate", "--out", out, "--databases", "3", "--tables", "12", "--fragments", "3",
                           "--sessions", "60", "--locks", "3", "--chunks", "9", "--logs", "7", "--backups", "6"},
                          &output);
    EXPECT_EQ(0, rc) << output;
    return out;
  }

  std::vector<Oid> walk() { return walkServed(&endOfMib_); }

  // The walk once two in a row agree (the catalog lists are read by then).
  bool stableWalk() {
    std::vector<Oid> last = walk();
    for (int tries = 0; tries < 20; tries++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::vector<Oid> now = walk();
      if (now == last && !now.empty()) {
        served_ = now;
        return true;
      }
      last = now;
    }
    return false;
  }

  bool served(const Oid& name) const { return std::binary_search(served_.begin(), served_.end(), name); }
  Oid nextOf(const Oid& name) const {
    auto after = std::upper_bound(served_.begin(), served_.end(), name);
    return after == served_.end() ? endOfMib_ : *after;
  }

  // Judges one name alone; false after recording a wrong answer.
  bool judge(const Oid& x) {
    requests_ += 2;
    Answer got = query(SNMP_PDU_GET, x);
    bool exists = served(x);
    if ((exists ? 0 : SNMP_ERRORSTATUS_NOSUCHNAME) != got.status || (exists && got.name != x)) {
      ADD_FAILURE() << "GET " << show(x) << ": status " << got.status << " " << show(got.name);
      return false;
    }
    Answer next = query(SNMP_PDU_GETNEXT, x);
    Oid want = nextOf(x);
    if (next.status != 0 || next.name != want) {
      ADD_FAILURE() << "GET-NEXT " << show(x) << ": " << show(next.name) << ", want " << show(want);
      return false;
    }
    return true;
  }

  // Judges a list of names in one request of each type.
  bool judgeList(const std::vector<Oid>& xs) {
    requests_ += 2;
    ListAnswer next = queryList(SNMP_PDU_GETNEXT, xs);
    bool ok = next.status == 0;
    for (size_t i = 0; ok && i < xs.size(); i++) ok = next.names[i] == nextOf(xs[i]);
    if (!ok) {
      ADD_FAILURE() << "GET-NEXT of " << xs.size() << " names from " << show(xs[0]) << ": status " << next.status;
      return false;
    }
    ListAnswer get = queryList(SNMP_PDU_GET, xs);
    size_t missing = 0;
    while (missing < xs.size() && served(xs[missing])) missing++;
    AsnInteger32 wantStatus = missing == xs.size() ? 0 : SNMP_ERRORSTATUS_NOSUCHNAME;
    AsnInteger32 wantIndex = missing == xs.size() ? 0 : static_cast<AsnInteger32>(missing + 1);
    if (get.status != wantStatus || (wantStatus != 0 && get.index != wantIndex)) {
      ADD_FAILURE() << "GET of " << xs.size() << " names from " << show(xs[0]) << ": status " << get.status
                    << " index " << get.index << ", want " << wantStatus << " " << wantIndex;
      return false;
    }
    return true;
  }

  // A random name near or between the walked ones.
  Oid randomName(std::mt19937& rng) {
    std::uniform_int_distribution<size_t> pick(0, served_.size() - 1);
    size_t i = pick(rng);
    Oid n = served_[i];
    size_t column = columnLength(n);
    std::uniform_int_distribution<size_t> at(column, n.size() - 1);
    switch (rng() % 8) {
      case 0:
        return n;
      case 1:  // cut inside the instance, or down to the column
        n.resize(std::uniform_int_distribution<size_t>(column, n.size() - 1)(rng));
        return n;
      case 2:  // extended
        for (unsigned k = 1 + rng() % 3; k > 0; k--) n.push_back(rng() % 4 == 0 ? rng() : rng() % 3);
        return n;
      case 3: {  // one sub-identifier moved by one
        size_t p = at(rng);
        n[p] += rng() % 2 == 0 ? 1u : 0xFFFFFFFFu;
        return n;
      }
      case 4: {  // one sub-identifier at an edge, the rest kept or cut
        size_t p = at(rng);
        n[p] = kEdgeValues[rng() % (sizeof kEdgeValues / sizeof kEdgeValues[0])];
        if (rng() % 2 == 0) n.resize(p + 1);
        return n;
      }
      case 5: {  // between this name and the next: the first differing arc of the next, less one
        const Oid& m = i + 1 < served_.size() ? served_[i + 1] : endOfMib_;
        size_t p = 0;
        while (p < n.size() && p < m.size() && n[p] == m[p]) p++;
        Oid between(m.begin(), m.begin() + static_cast<long>(std::min(p + 1, m.size())));
        if (p < between.size() && between[p] > 0) between[p]--;
        between.push_back(0xFFFFFFFFu);
        return between;
      }
      case 6: {  // a random instance under the column
        Oid r(n.begin(), n.begin() + static_cast<long>(column));
        for (unsigned k = rng() % 6; k > 0; k--) r.push_back(rng() % 3 == 0 ? rng() : rng() % 40);
        return r;
      }
      default: {  // the table's other instances: this row in another column
        n[column - 1] = rng() % 40;
        return n;
      }
    }
  }

  std::vector<Oid> served_;
  Oid endOfMib_;
  unsigned requests_ = 0;
};

TEST_P(OracleTest, EveryAnswerIsTheReferenceWalks) {
  std::string name = GetParam();
  ASSERT_TRUE(startServer("Orc" + name.substr(0, 4), scenarioFile(name)));
  // The log at its default level: the oracle's requests are many.
  ASSERT_TRUE(setAgentValue("DEBUG_LEVEL", "MAJOR"));
  ASSERT_TRUE(startAgent());
  ASSERT_TRUE(operStatusBecomes(1));
  ASSERT_TRUE(stableWalk());
  ASSERT_GT(served_.size(), 50u);

  // Edges in every index position of the first and last instance of every column.
  std::set<Oid> columnsSeen;
  std::vector<Oid> edges;
  for (size_t i = 0; i < served_.size(); i++) {
    const Oid& n = served_[i];
    Oid column(n.begin(), n.begin() + static_cast<long>(columnLength(n)));
    bool first = columnsSeen.insert(column).second;
    bool last = i + 1 == served_.size() || !startsWith(served_[i + 1], column);
    if (!first && !last) continue;
    for (size_t k = column.size(); k < n.size(); k++)
      for (UINT v : kEdgeValues) {
        Oid whole = n;
        whole[k] = v;
        edges.push_back(whole);
        edges.push_back(Oid(whole.begin(), whole.begin() + static_cast<long>(k) + 1));
      }
  }
  unsigned wrong = 0;
  for (const Oid& x : edges)
    if (!judge(x) && ++wrong > 20) FAIL() << "more than 20 wrong answers";

  std::mt19937 rng(envNumber("QS_ORACLE_SEED", 21));
  unsigned count = envNumber("QS_ORACLE_REQUESTS", 10000);
  for (unsigned r = 0; r < count; r++) {
    bool ok;
    if (r % 10 == 9) {
      std::vector<Oid> xs;
      for (unsigned k = 2 + rng() % 7; k > 0; k--) xs.push_back(randomName(rng));
      ok = judgeList(xs);
    } else {
      ok = judge(randomName(rng));
    }
    if (!ok && ++wrong > 20) FAIL() << "more than 20 wrong answers";
  }
  // The server was quiet: the walk is still the reference.
  EXPECT_EQ(served_, walk());
  RecordProperty("requests", static_cast<int>(requests_));
  printf("%s: %zu names walked, %u requests, %u wrong\n", name.c_str(), served_.size(), requests_, wrong);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OracleTest, ::testing::Values("demo", "storage", "sessions", "tables", "generated"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace qsint

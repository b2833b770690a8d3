// Scenario files that qssim refuses, and why: syntax errors with their line
// and column, keys that nothing reads with their path, and references to
// dbspaces, chunks, databases and tables that the scenario does not have.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/qssim/sim_model.h"

namespace {

// Passes scenario text straight to simParseScenario, without starting a server, and compares the
// message it gives. Most cases add their own members to one valid server object, so that the
// intended mistake is the only one in the text. Syntax errors are matched in part, while messages
// about unknown keys and missing references must match completely. The last test sends the bundled
// scenario files through the same path.
const std::string kServer = R"("server": {"name": "a", "number": 0, "shmBase": "0x0C000000", "mode": 3})";

// An empty rest adds no comma, since a comma before the closing brace would itself be a syntax
// error.
std::string withServer(const std::string& rest) { return "{" + kServer + (rest.empty() ? "" : ", " + rest) + "}"; }

// Folds both outcomes into one string, so a single comparison covers them. Each call parses into a
// new model, and nothing carries over between cases.
std::string parseError(const std::string& text) {
  SimModel model;
  std::string error;
  if (simParseScenario(text, model, error)) return "(accepted)";
  return error;
}

TEST(ScenarioErrors, SyntaxErrorsGiveLineAndColumn) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"{\"server\": {\"name\": \"a\", \"number\": 0,\n  \"shmBase\": \"0x0C000000\",\n  \"mode\": 3,}\n}\n",
       "line 3, column 13: syntax error while parsing object key"},
      {"{\"server\": {}} x", "line 1, column 16: "},
      {"", "line 1, column 1: "},
      {"{\n\n  \"server\": {\"name\": \"a\n\"}}", "line 4, column 0: "},
  };
  for (const auto& c : cases) {
    std::string error = parseError(c.text);
    EXPECT_NE(error.find(c.want), std::string::npos) << c.text << "\n-> " << error;
    // rfind with position 0 can only match at the start, so this tests for the prefix.
    EXPECT_EQ(error.rfind("not valid JSON: ", 0), 0u) << error;
  }
  // An array is valid JSON, so this message comes without the syntax error prefix and without a
  // position.
  EXPECT_EQ(parseError("[1, 2]"), "the scenario is not a JSON object");
}

TEST(ScenarioErrors, UnknownKeysAreNamedByTheirPath) {
  // Array positions in a path count from 0 and have nothing to do with the number member:
  // chunks[1] is the chunk whose number is 2.
  struct {
    std::string text;
    const char* want;
  } cases[] = {
      {R"({"server": {"name": "a", "number": 0, "shmBase": "0x0C000000", "mode": 3, "nmae": "b"}})",
       "scenario.server.nmae: unknown key"},
      {withServer(R"("sesions": [])"), "scenario.sesions: unknown key"},
      {withServer(R"("chunks": [{"number": 1}, {"number": 2, "mirror": {"path": "/m", "ofset": 4}}])"),
       "scenario.chunks[1].mirror.ofset: unknown key"},
      {withServer(R"("databases": [{"name": "d", "tables": [{"name": "t", "fragments": [{"expresion": "x"}]}]}])"),
       "scenario.databases[0].tables[0].fragments[0].expresion: unknown key"},
      {withServer(R"("sessions": [{"id": 1, "sql": {"databse": "d"}}])"), "scenario.sessions[0].sql.databse: unknown key"},
      // The value of an unknown key is not looked into.
      {withServer(R"("extra": {"deeper": 1})"), "scenario.extra: unknown key"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseError(c.text), c.want) << c.text;
  // Every unknown key is listed, not only the first.
  std::string both = parseError(withServer(R"("a1": 1, "memory": {"segmnts": 2})"));
  EXPECT_EQ(both, "scenario.a1: unknown key; scenario.memory.segmnts: unknown key");
}

TEST(ScenarioErrors, FreeFormMembersAreAccepted) {
  // Parameter names under server.config and counter names are the scenario's own.
  std::string text = R"({"server": {"name": "a", "number": 0, "shmBase": "0x0C000000", "mode": 3,
      "config": {"ANY_PARAMETER": "1", "OTHER": 2}, "decisionSupportValues": {"queries": 1}}})";
  EXPECT_EQ(parseError(text), "(accepted)");
}

TEST(ScenarioErrors, DanglingReferencesAreNamed) {
  // Valid dbspaces and a valid database that the cases build on, each then adding a reference that
  // leads nowhere.
  const std::string spaces = R"("dbspaces": [{"number": 1, "name": "rootspace"}, {"number": 2, "name": "dataspace"}])";
  const std::string dbs =
      R"("databases": [{"name": "stores", "dbspace": "dataspace", "tables": [{"name": "customer"}]}])";
  // The path ends at the member when one member is the reference, as in chunks[1].dbspace. For
  // locks and waitsFor it ends at the object, because database and table name the target together;
  // an unknown database is therefore reported as a missing table. Entries that do resolve are not
  // mentioned: of the logs on chunks 1 and 5, only the second is named.
  struct {
    std::string rest;
    const char* want;
  } cases[] = {
      {spaces + R"(, "chunks": [{"number": 1, "dbspace": "rootspace"}, {"number": 2, "dbspace": "nospace"}])",
       "scenario.chunks[1].dbspace: no dbspace \"nospace\""},
      {spaces + R"(, "chunks": [{"number": 1, "dbspaceNumber": 7}])", "scenario.chunks[0].dbspaceNumber: no dbspace number 7"},
      {R"("chunks": [{"number": 1}], "logs": [{"id": 1, "chunk": 1}, {"id": 2, "chunk": 5}])",
       "scenario.logs[1].chunk: no chunk 5"},
      {R"("physicalLog": {"chunk": 9})", "scenario.physicalLog.chunk: no chunk 9"},
      {spaces + R"(, "databases": [{"name": "stores", "dbspace": "tmp"}])",
       "scenario.databases[0].dbspace: no dbspace \"tmp\""},
      {spaces + R"(, "databases": [{"name": "stores", "tables": [{"name": "t", "dbspace": "x"}]}])",
       "scenario.databases[0].tables[0].dbspace: no dbspace \"x\""},
      {spaces + R"(, "databases": [{"name": "stores", "tables": [{"name": "t", "fragments": [{"dbspace": "y"}]}]}])",
       "scenario.databases[0].tables[0].fragments[0].dbspace: no dbspace \"y\""},
      {spaces + ", " + dbs + R"(, "sessions": [{"id": 1, "sql": {"database": "payroll"}}])",
       "scenario.sessions[0].sql.database: no database \"payroll\""},
      {spaces + ", " + dbs + R"(, "sessions": [{"id": 1, "locks": [{"database": "stores", "table": "orders"}]}])",
       "scenario.sessions[0].locks[0]: no table \"orders\" in database \"stores\" (or give its partnum)"},
      {spaces + ", " + dbs + R"(, "sessions": [{"id": 1, "waitsFor": {"database": "nodb", "table": "customer"}}])",
       "scenario.sessions[0].waitsFor: no table \"customer\" in database \"nodb\" (or give its partnum)"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseError(withServer(c.rest)), c.want) << c.rest;

  // What does exist, the default root dbspace and chunk, the catalog
  // databases and a lock that gives its partition number are accepted.
  std::string good = withServer(spaces + ", " + dbs + R"(, "chunks": [{"number": 1, "dbspace": "rootspace"}],
      "logs": [{"id": 1, "chunk": 1}], "physicalLog": {"chunk": 1},
      "sessions": [{"id": 1, "sql": {"database": "sysmaster"},
                    "locks": [{"database": "stores", "table": "customer"}, {"partnum": 1048577}]}])");
  // The second lock has neither database nor table; its partition number is enough.
  EXPECT_EQ(parseError(good), "(accepted)");
  // No dbspaces are listed here at all, yet the name rootspace resolves.
  EXPECT_EQ(parseError(withServer(R"("chunks": [{"number": 1, "dbspace": "rootspace"}], "physicalLog": {"chunk": 1})")),
            "(accepted)");
}

TEST(ScenarioErrors, BundledScenariosHaveNoUnknownKeys) {
  std::string dir = QS_QSSIM_SCENARIO_DIR;
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  int seen = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The length is tested first because name.size() - 5 is unsigned and would wrap around for
    // short names such as "." and "..".
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    std::ifstream in(dir + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(parseError(text.str()), "(accepted)") << name;
    ++seen;
  }
  closedir(d);
  // Without this, a directory holding no scenario would pass with nothing checked.
  EXPECT_GT(seen, 0);
}

}  // namespace

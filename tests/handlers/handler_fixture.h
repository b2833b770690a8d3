// Shared set-up for the table-handler tests: the agent-core fixture with
// the getters' double, and helpers that ask a column's handler and read its
// answer.
#ifndef QS_TESTS_HANDLERS_HANDLER_FIXTURE_H
#define QS_TESTS_HANDLERS_HANDLER_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "../agent_core/agent_fixture.h"
#include "agent/mib_table.h"
#include "getter_double.h"
#include "qssnmpapi/rows.h"

namespace qstest {

inline const UINT kAppl = QS_APPL_INDEX(0);

inline const MibVariable* column(const std::string& name) {
  for (UINT i = 0; i < MIB_VARIABLE_COUNT; ++i)
    if (name == mibVariableTable[i].name) return &mibVariableTable[i];
  ADD_FAILURE() << "no column " << name;
  return nullptr;
}

inline std::vector<UINT> idsOf(const AsnObjectIdentifier& oid) { return {oid.ids, oid.ids + oid.idLength}; }

struct BindingDeleter {
  void operator()(RFC1157VarBind* vb) const {
    SnmpUtilVarBindFree(vb);
    SnmpUtilMemFree(vb);
  }
};
using Binding = std::unique_ptr<RFC1157VarBind, BindingDeleter>;

// Calls the column's handler with column OID + instance.
inline Binding ask(const MibVariable* v, const std::vector<UINT>& instance, int action) {
  std::vector<UINT> ids = idsOf(v->oid);
  ids.insert(ids.end(), instance.begin(), instance.end());
  AsnObjectIdentifier name = {static_cast<UINT>(ids.size()), ids.data()};
  return Binding(v->handler(&name, v, action));
}

inline Binding ask(const std::string& col, const std::vector<UINT>& instance, int action) {
  return ask(column(col), instance, action);
}

// The answer's instance: its name after the column OID.
inline std::vector<UINT> instanceOf(const RFC1157VarBind& vb, const MibVariable* v) {
  std::vector<UINT> ids = idsOf(vb.name);
  EXPECT_GE(ids.size(), v->oid.idLength);
  EXPECT_EQ(std::vector<UINT>(ids.begin(), ids.begin() + v->oid.idLength), idsOf(v->oid));
  return {ids.begin() + v->oid.idLength, ids.end()};
}

inline std::string textOf(const RFC1157VarBind& vb) {
  return std::string(reinterpret_cast<const char*>(vb.value.asnValue.string.stream), vb.value.asnValue.string.length);
}

// The agent-core set-up (private IPC prefix, request mutexes released as
// the watcher leaves them, watcher ready, process log) with the getters'
// double emptied around every test.
class HandlerTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    fake::reset();
  }
  void TearDown() override {
    fake::reset();
    AgentTest::TearDown();
  }
};

}  // namespace qstest

#endif

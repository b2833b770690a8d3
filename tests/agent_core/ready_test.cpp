// Requests wait for the watcher: first until it reports that it owns both
// request mutexes, then for as long as it holds them. Its own executable,
// because readiness, once signalled, lasts for the life of the process.
#include <string.h>

#include <atomic>
#include <thread>

#include "agent/request.h"
#include "agent_fixture.h"

namespace {

TEST(WatcherReady, RequestsWaitForTheWatcherAndItsMutexes) {
  std::string prefix = "qsready" + std::to_string(GetCurrentProcessId());
  qsPutEnv(("QS_IPC_PREFIX=" + prefix).c_str());
  qstest::startLog();
  // As the watcher does at start-up: both mutexes made and owned.
  ASSERT_EQ(CreateCommonMutex(), 1);
  ASSERT_EQ(qsCreateRequestMutex(), 1);

  std::atomic<int> answered{0};
  std::thread request([&] {
    UINT ids[] = {1, 3, 6, 1, 2, 1, 27};
    RFC1157VarBind vb;
    memset(&vb, 0, sizeof vb);
    AsnObjectIdentifier name = {7, ids};
    SnmpUtilOidCpy(&vb.name, &name);
    ProcessPDURequest(&vb, SNMP_PDU_GETNEXT);
    SnmpUtilVarBindFree(&vb);
    answered = 1;
  });

  Sleep(150);
  EXPECT_EQ(answered, 0) << "served before the watcher was ready";
  qsSignalWatcherReady();
  Sleep(150);
  EXPECT_EQ(answered, 0) << "served while the watcher holds the mutexes";
  qsReleaseRequestMutex();
  ReleaseCommonMutex();
  request.join();
  EXPECT_EQ(answered, 1);

  for (HANDLE* h : {&commonMutex, &qssnmpMutex}) CloseHandle(*h);
  for (const char* name : qstest::kNamedObjects) qsRemoveNamedObject(name);
}

}  // namespace

// The worker thread that calls SnmpExtensionQuery, one binding at a time.
#include "query_worker.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "host_log.h"

namespace {

std::mutex lock;
std::condition_variable wake;
std::condition_variable ended;
std::deque<QueryJob*> waiting;
std::deque<QueryJob*> finished;
bool stopping = false;
bool running = false;
PFNSNMPEXTENSIONQUERY queryEntry = nullptr;
int notify = -1;

// Test hook: while the file named by QSSNMPD_HOLD_FILE exists, the worker
// waits before each call, as the library does while it re-attaches. The
// end-to-end tests use it to show that a held library does not cost the
// AgentX session.
void holdWhileHookFileExists() {
  static const char* holdFile = std::getenv("QSSNMPD_HOLD_FILE");
  if (holdFile == nullptr || *holdFile == '\0') return;
  struct stat st;
  bool logged = false;
  while (stat(holdFile, &st) == 0) {
    if (!logged) qsHostLog(HOST_LOG_INFO, "holding queries while %s exists", holdFile);
    logged = true;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) return;
    }
    usleep(100 * 1000);
  }
}

// One SnmpExtensionQuery of one binding; the answer replaces b->answer.
void queryOnce(BYTE pduType, QueryBinding* b) {
  RFC1157VarBindList list = {nullptr, 0};
  list.list = static_cast<RFC1157VarBind*>(SnmpUtilMemAlloc(sizeof(RFC1157VarBind)));
  UINT* ids = static_cast<UINT*>(SnmpUtilMemAlloc(static_cast<UINT>(b->name.size() * sizeof(UINT)) + sizeof(UINT)));
  if (list.list == nullptr || ids == nullptr) {
    SnmpUtilMemFree(list.list);
    SnmpUtilMemFree(ids);
    b->status = SNMP_ERRORSTATUS_GENERR;
    return;
  }
  // The library may replace the name (releasing ours) and fills the value.
  for (size_t i = 0; i < b->name.size(); ++i) ids[i] = b->name[i];
  list.len = 1;
  list.list[0].name.idLength = static_cast<UINT>(b->name.size());
  list.list[0].name.ids = ids;
  list.list[0].value.asnType = ASN_NULL;
  AsnInteger32 status = SNMP_ERRORSTATUS_NOERROR;
  AsnInteger32 index = 0;
  BOOL ok = queryEntry(pduType, &list, &status, &index);
  if (b->asked) SnmpUtilVarBindFree(&b->answer);
  b->asked = true;
  b->status = ok ? status : SNMP_ERRORSTATUS_GENERR;
  b->answer = list.list[0];
  SnmpUtilMemFree(list.list);
}

void askLibrary(QueryJob* job, QueryBinding* b) {
  if (b->unknown) {
    b->status = SNMP_ERRORSTATUS_NOSUCHNAME;
    return;
  }
  queryOnce(job->pduType, b);
  if (b->orNext && (b->status != SNMP_ERRORSTATUS_NOERROR || b->answer.value.asnType == ASN_NULL)) {
    queryOnce(SNMP_PDU_GETNEXT, b);
  }
}

void workerMain() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    wake.wait(guard, [] { return stopping || !waiting.empty(); });
    if (stopping) break;
    QueryJob* job = waiting.front();
    waiting.pop_front();
    guard.unlock();
    for (QueryBinding& b : job->bindings) {
      if (job->abandoned.load()) break;
      holdWhileHookFileExists();
      if (job->abandoned.load()) break;
      askLibrary(job, &b);
    }
    guard.lock();
    finished.push_back(job);
    uint64_t one = 1;
    if (write(notify, &one, sizeof one) != sizeof one) {
      qsHostLog(HOST_LOG_ERROR, "cannot wake the agent loop");
    }
  }
  running = false;
  ended.notify_all();
}

}  // namespace

QueryJob::~QueryJob() {
  for (QueryBinding& b : bindings) {
    if (b.asked) SnmpUtilVarBindFree(&b.answer);
  }
}

bool qsStartQueryWorker(PFNSNMPEXTENSIONQUERY query, int notifyFd) {
  queryEntry = query;
  notify = notifyFd;
  running = true;
  std::thread(workerMain).detach();
  return true;
}

void qsSubmitQuery(QueryJob* job) {
  job->submitted = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(lock);
  waiting.push_back(job);
  wake.notify_one();
}

QueryJob* qsTakeFinishedQuery(void) {
  std::lock_guard<std::mutex> guard(lock);
  if (finished.empty()) return nullptr;
  QueryJob* job = finished.front();
  finished.pop_front();
  return job;
}

bool qsStopQueryWorker(int waitMs) {
  std::unique_lock<std::mutex> guard(lock);
  stopping = true;
  wake.notify_all();
  bool stopped = ended.wait_for(guard, std::chrono::milliseconds(waitMs), [] { return !running; });
  if (stopped) {
    for (QueryJob* job : waiting) delete job;
    for (QueryJob* job : finished) delete job;
    waiting.clear();
    finished.clear();
  }
  return stopped;
}

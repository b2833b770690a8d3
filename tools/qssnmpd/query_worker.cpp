// The worker thread that calls SnmpExtensionQuery for the agent loop's jobs.
#include "query_worker.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "host_log.h"
#include "platform/kobj/kobj.h"

namespace {

std::mutex lock;
std::condition_variable wake;
std::condition_variable ended;
std::condition_variable answered; /* a job a handler waits for is finished */
std::deque<QueryJob*> waiting;
std::deque<QueryJob*> finished;
bool stopping = false;
bool running = false;
size_t pending = 0;         /* jobs submitted, not finished */
size_t pendingBindings = 0; /* their bindings */
PFNSNMPEXTENSIONQUERY queryEntry = nullptr;
int notify = -1;
// Set once a library call has come back: the library is past its start-up,
// where a request waits for the watcher thread without holding the request
// mutexes (an inline call made then, holding them, would never end).
std::atomic<bool> libraryAnswered{false};
bool inlineAllowed = false;

// The library's two request mutexes, opened by name once they exist. The
// agent loop's thread and the worker each open their own pair, so that
// neither opens a handle the other may be reading.
struct RequestMutexes {
  HANDLE common;
  HANDLE request;
};
RequestMutexes inlineMutexes = {nullptr, nullptr};
RequestMutexes workerMutexes = {nullptr, nullptr};

bool openRequestMutexes(RequestMutexes* m) {
  if (m->common == nullptr) m->common = OpenMutexA(SYNCHRONIZE, FALSE, "COMMON_MUTEX");
  if (m->request == nullptr) m->request = OpenMutexA(SYNCHRONIZE, FALSE, "QSSNMP_Mutex");
  return m->common != nullptr && m->request != nullptr;
}

// Takes both in the library's order (the library takes them again inside
// each call, which the owning thread may: they are recursive). take answers
// for one mutex: 1 taken, 0 given up, -1 it cannot be waited for; when the
// second is not taken the first is released. Returns take's last answer.
template <typename Take>
int takeRequestMutexes(const RequestMutexes* m, Take take) {
  int common = take(m->common);
  if (common <= 0) return common;
  int request = take(m->request);
  if (request <= 0) ReleaseMutex(m->common);
  return request;
}

void releaseRequestMutexes(const RequestMutexes* m) {
  ReleaseMutex(m->request);
  ReleaseMutex(m->common);
}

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

// One SnmpExtensionQuery of one binding named by ids.
QueryAnswer queryOnce(BYTE pduType, const UINT* ids, size_t count) {
  QueryAnswer a;
  // The name is the library's to replace (releasing ours), so it comes from
  // the SNMP allocator; the one-binding list itself the library only reads.
  UINT* copy = static_cast<UINT*>(SnmpUtilMemAlloc(static_cast<UINT>(count * sizeof(UINT)) + sizeof(UINT)));
  if (copy == nullptr) return a;
  for (size_t i = 0; i < count; ++i) copy[i] = ids[i];
  RFC1157VarBind binding = {};
  binding.name.idLength = static_cast<UINT>(count);
  binding.name.ids = copy;
  binding.value.asnType = ASN_NULL;
  RFC1157VarBindList list = {&binding, 1};
  AsnInteger32 status = SNMP_ERRORSTATUS_NOERROR;
  AsnInteger32 index = 0;
  BOOL ok = queryEntry(pduType, &list, &status, &index);
  libraryAnswered.store(true, std::memory_order_release);
  a.asked = true;
  a.status = ok ? status : SNMP_ERRORSTATUS_GENERR;
  a.binding = binding;
  return a;
}

}  // namespace

bool qsNameInView(const std::vector<UINT>& view, const AsnObjectIdentifier* name) {
  if (name->idLength < view.size() || name->ids == nullptr) return false;
  for (size_t i = 0; i < view.size(); ++i) {
    if (name->ids[i] != view[i]) return false;
  }
  return true;
}

namespace {

void askLibrary(QueryJob* job, QueryBinding* b) {
  if (b->unknown) {
    QueryAnswer a;
    a.status = SNMP_ERRORSTATUS_NOSUCHNAME;
    b->answers.push_back(a);
    return;
  }
  if (job->pduType == SNMP_PDU_GET) {
    b->answers.push_back(queryOnce(SNMP_PDU_GET, b->name.data(), b->name.size()));
    QueryAnswer& first = b->answers.back();
    if (b->orNext && (first.status != SNMP_ERRORSTATUS_NOERROR || first.binding.value.asnType == ASN_NULL)) {
      if (first.asked) SnmpUtilVarBindFree(&first.binding);
      first = queryOnce(SNMP_PDU_GETNEXT, b->name.data(), b->name.size());
    }
    return;
  }
  // GET-NEXT steps, each from the answer before, while they stay a walk
  // through this view: what net-snmp would otherwise ask one repetition at a
  // time.
  b->answers.reserve(static_cast<size_t>(b->steps));
  for (int step = 0; step < b->steps && !job->abandoned.load(); ++step) {
    QueryAnswer a = step == 0 ? queryOnce(SNMP_PDU_GETNEXT, b->name.data(), b->name.size())
                              : queryOnce(SNMP_PDU_GETNEXT, b->answers.back().binding.name.ids,
                                          b->answers.back().binding.name.idLength);
    bool goesOn = a.status == SNMP_ERRORSTATUS_NOERROR && a.binding.value.asnType != ASN_NULL &&
                  qsNameInView(job->viewIds, &a.binding.name) &&
                  (step == 0 || SnmpUtilOidCmp(&a.binding.name, &b->answers.back().binding.name) > 0);
    a.walksOn = goesOn && step > 0;
    b->answers.push_back(a);
    if (!goesOn) break;
  }
}

void finish(QueryJob* job) {
  job->done.store(true);
  if (job->waitedFor) {
    answered.notify_all();
    return;
  }
  finished.push_back(job);
  uint64_t one = 1;
  if (write(notify, &one, sizeof one) != sizeof one) {
    qsHostLog(HOST_LOG_ERROR, "cannot wake the agent loop");
  }
}

// Waits for a request mutex in slices: 1 taken (an abandoned mutex is ours
// as well), 0 the host stops or has answered the job itself, -1 it cannot be
// waited for.
std::atomic<bool> waitingForMutexes{false};

int takeForJob(HANDLE mutex, const QueryJob* job) {
  for (;;) {
    DWORD rc = WaitForSingleObject(mutex, 100);
    if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) return 1;
    if (rc != WAIT_TIMEOUT) return -1;
    if (job->abandoned.load()) return 0;
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) return 0;
  }
}

// takeForJob, with waitingForMutexes set while it waits.
int takeForJobNoted(HANDLE mutex, const QueryJob* job) {
  waitingForMutexes.store(true);
  int taken = takeForJob(mutex, job);
  waitingForMutexes.store(false);
  return taken;
}

// Once the library is past its start-up the worker holds both request
// mutexes, in the library's order, around a whole job, as the inline path
// does: a re-attachment to new memory then falls before or after a request,
// never between two of its bindings, so the columns of one row asked in one
// request come from one memory. Before that, with the hold hook, or when a
// mutex cannot be waited for, each call takes them on its own. Returns false
// when the job is not to be asked; *held says whether the mutexes are held.
bool enterJob(const QueryJob* job, bool* held) {
  *held = false;
  if (!inlineAllowed || !libraryAnswered.load(std::memory_order_acquire)) return true;
  if (!openRequestMutexes(&workerMutexes)) return true;
  int taken = takeRequestMutexes(&workerMutexes, [job](HANDLE mutex) { return takeForJobNoted(mutex, job); });
  *held = taken > 0;
  return taken != 0;
}

void workerMain() {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    wake.wait(guard, [] { return stopping || !waiting.empty(); });
    if (stopping) break;
    QueryJob* job = waiting.front();
    waiting.pop_front();
    guard.unlock();
    bool held = false;
    if (enterJob(job, &held)) {
      for (QueryBinding& b : job->bindings) {
        if (job->abandoned.load()) break;
        holdWhileHookFileExists();
        if (job->abandoned.load()) break;
        askLibrary(job, &b);
      }
    }
    if (held) releaseRequestMutexes(&workerMutexes);
    guard.lock();
    --pending;
    pendingBindings -= job->bindings.size();
    finish(job);
  }
  running = false;
  ended.notify_all();
}

}  // namespace

namespace {
void releaseAnswers(QueryBinding* b) {
  for (QueryAnswer& a : b->answers) {
    if (a.asked) SnmpUtilVarBindFree(&a.binding);
  }
  b->answers.clear();
}
}  // namespace

QueryJob::~QueryJob() {
  for (QueryBinding& b : bindings) releaseAnswers(&b);
}

void QueryJob::recycle() {
  for (QueryBinding& b : bindings) releaseAnswers(&b);
  token = nullptr;
  abandoned.store(false);
  waitedFor = false;
  done.store(false);
}

bool qsStartQueryWorker(PFNSNMPEXTENSIONQUERY query, int notifyFd) {
  queryEntry = query;
  notify = notifyFd;
  // The hold hook stands for a library that holds requests inside the call,
  // which the request mutexes cannot show: every job then goes to the worker.
  const char* holdFile = std::getenv("QSSNMPD_HOLD_FILE");
  inlineAllowed = holdFile == nullptr || *holdFile == '\0';
  running = true;
  std::thread(workerMain).detach();
  return true;
}

void qsSubmitQuery(QueryJob* job, bool waitFor) {
  job->submitted = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(lock);
  // Set before the worker can see the job, so that it never hands a job
  // both to the waiting caller and to the eventfd.
  job->waitedFor = waitFor;
  waiting.push_back(job);
  ++pending;
  pendingBindings += job->bindings.size();
  wake.notify_one();
}

bool qsWaitQuery(QueryJob* job, int waitMs) {
  std::unique_lock<std::mutex> guard(lock);
  bool done = answered.wait_for(guard, std::chrono::milliseconds(waitMs), [job] { return job->done.load(); });
  // From here on the worker hands it back through the eventfd.
  job->waitedFor = false;
  return done;
}

// Takes a request mutex without waiting (1, or 0 when another holds it); an
// abandoned one is ours as well.
int takeNow(HANDLE mutex) {
  DWORD rc = WaitForSingleObject(mutex, 0);
  return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED ? 1 : 0;
}

bool qsRunQueryInline(QueryJob* job) {
  if (!inlineAllowed || !libraryAnswered.load(std::memory_order_acquire)) return false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (pending > 0) return false;  // answers keep the order of the requests
  }
  if (!openRequestMutexes(&inlineMutexes) || takeRequestMutexes(&inlineMutexes, takeNow) <= 0) return false;
  for (QueryBinding& b : job->bindings) askLibrary(job, &b);
  releaseRequestMutexes(&inlineMutexes);
  job->done.store(true);
  return true;
}

size_t qsPendingQueries(size_t* bindings) {
  std::lock_guard<std::mutex> guard(lock);
  if (bindings != nullptr) *bindings = pendingBindings;
  return pending;
}

bool qsWorkerWaitsForMutexes(void) { return waitingForMutexes.load(); }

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

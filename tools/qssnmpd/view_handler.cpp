// The views' net-snmp handler and the completion of their requests.
//
// net-snmp hands the handler every binding of one PDU that falls into a view
// at once; they go to the worker as one job. A GETBULK is handled here too
// (the views are registered able to take it, so net-snmp does not split it
// into one GET-NEXT pass per repetition): each binding's repetitions are one
// chain of GET-NEXTs in the same job, as far as they stay inside the view.
// When the worker is idle the handler waits briefly for the job and answers
// at once; a job that takes longer (the library holds requests while it
// starts, refreshes or re-attaches) is delegated and completed in the agent
// loop when the worker hands it back, or answered genErr after the answer
// timeout.
//
// A GET is answered from the library's binding, noSuchName becomes
// noSuchInstance (net-snmp turns it back into noSuchName for SNMPv1) and
// genErr stays genErr. A GET-NEXT (or a repetition) whose answer is
// noSuchName, or lies outside the view it was asked in, leaves its binding
// untouched: net-snmp then asks the next registered subtree (ours or another
// agent's) from the last answer. The handler never answers endOfMibView
// itself, which would end GETBULK repetitions early and lose the bindings of
// the subtrees after ours.
#include "view_handler.h"

#include "varbind_convert.h"

#include <chrono>
#include <list>
#include <string>
#include <unistd.h>

#include "answer_size.h"
#include "extension_library.h"
#include "held_episode.h"
#include "host_log.h"
#include "query_worker.h"

namespace {

// How long a handler waits for a job when the worker was idle. Longer jobs
// are delegated, so that a library that holds requests stalls the agent loop
// at most this long once.
const int kInlineWaitMs = 50;

// Requests, and their bindings, that may wait for the worker at once;
// beyond either bound a request is dropped (standalone) or answered genErr
// (AgentX, where a request the master never sees answered costs the
// session). net-snmp keeps two copies of a waiting request's bindings at
// about 1 kB each, so the bounds keep the host within some megabytes while
// the library holds requests. A request that finds nothing waiting is
// always taken, however many bindings it has.
const size_t kQueueBound = 256;
const size_t kQueueBindingBound = 4096;

// How the requests were answered, for the line at stop: in the agent loop
// without the worker, by the worker while the handler waited, later through
// the agent loop, or turned away. Only the agent loop's thread counts.
struct AnswerCounts {
  unsigned long long inlineCalls, waited, delegated, turnedAway;
};
AnswerCounts answerCounts = {0, 0, 0, 0};

size_t countRequests(const netsnmp_request_info* requests) {
  size_t n = 0;
  for (; requests != nullptr; requests = requests->next) ++n;
  return n;
}

struct View {
  std::vector<UINT> ids;
  std::string label;
  // A job answered while its handler waited comes back here instead of
  // being freed: the view's next request takes it with its lists as they
  // were allocated, so that a request's bindings cost the host no
  // allocations once the lists have grown to the requests' size. One per
  // view, since one PDU's bindings make a job per view they fall in, and
  // each view's share keeps its shape from request to request. Agent loop
  // only.
  QueryJob* spare = nullptr;
};

std::vector<View*> views;
std::list<QueryJob*> outstanding; /* delegated, not yet answered */
int answerTimeoutSeconds = 0;
int workerFd = -1;
bool standalone = true;
unsigned droppedLastSecond = 0;

// The answer timer runs while delegated jobs are outstanding, and the drop
// count's alarm only once something was turned away: with no alarm due the
// agent loop waits for its descriptors without a timeout, so a request costs
// no kernel timer set up and cancelled around every wait.
unsigned answerTimer = 0;
bool dropCountDue = false;
void onAnswerTimer(unsigned int, void*);

void noteOutstanding(QueryJob* job) {
  outstanding.push_back(job);
  if (answerTimer != 0 || answerTimeoutSeconds <= 0) return;
  struct timeval every = {0, 250 * 1000};
  answerTimer = snmp_alarm_register_hr(every, SA_REPEAT, onAnswerTimer, nullptr);
}

void stopAnswerTimerWhenIdle() {
  if (!outstanding.empty() || answerTimer == 0) return;
  snmp_alarm_unregister(answerTimer);
  answerTimer = 0;
}

void answerGet(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, const QueryAnswer& a) {
  if (a.status == SNMP_ERRORSTATUS_NOERROR && a.binding.value.asnType != ASN_NULL) {
    if (!qsSetVariableValue(request->requestvb, &a.binding.value)) {
      qsHostLog(HOST_LOG_WARN, "cannot carry the library's value of type 0x%02x", a.binding.value.asnType);
      netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
    }
  } else if (a.status == SNMP_ERRORSTATUS_NOERROR || a.status == SNMP_ERRORSTATUS_NOSUCHNAME) {
    netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHINSTANCE);
  } else {
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
  }
}

enum NextOutcome { NEXT_PLACED, NEXT_ELSEWHERE, NEXT_FAILED };

// A GET-NEXT answer put into variable, which holds the name it was asked
// from; with mayEqual (an AgentX GET-NEXT that includes its start name) the
// answer may be that name itself. NEXT_ELSEWHERE: nothing after the name in
// this view, the variable is left as it was.
NextOutcome placeNext(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                      netsnmp_variable_list* variable, const QueryAnswer& a);

NextOutcome answerNext(const View* view, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                       netsnmp_variable_list* variable, const QueryAnswer& a, bool mayEqual) {
  if (a.status == SNMP_ERRORSTATUS_NOSUCHNAME) return NEXT_ELSEWHERE;  // nothing after the name: next subtree
  if (a.status != SNMP_ERRORSTATUS_NOERROR) {
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
    return NEXT_FAILED;
  }
  const AsnObjectIdentifier& name = a.binding.name;
  // Past the view (the library walks on across views and reports the end of
  // its data with a name after all of them), or not after the request: let
  // net-snmp carry on with the next subtree.
  if (a.binding.value.asnType == ASN_NULL || !qsNameInView(view->ids, &name) ||
      qsCompareIds(name.ids, name.idLength, variable->name, variable->name_length) < (mayEqual ? 0 : 1)) {
    return NEXT_ELSEWHERE;
  }
  return placeNext(reqinfo, request, variable, a);
}

// Puts an answer that goes on into variable.
NextOutcome placeNext(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                      netsnmp_variable_list* variable, const QueryAnswer& a) {
  const AsnObjectIdentifier& name = a.binding.name;
  if (!qsSetVariableName(variable, &name) || !qsSetVariableValue(variable, &a.binding.value)) {
    qsHostLog(HOST_LOG_WARN, "cannot carry the library's answer of type 0x%02x", a.binding.value.asnType);
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
    return NEXT_FAILED;
  }
  return NEXT_PLACED;
}

// A GETBULK binding: its repetitions go into the request's chain of
// variables, one answer each, as net-snmp's own repetitions would fill them.
// When the walk leaves the view before the repetitions run out, the next
// variable is set up to go on from the last answer in the subtree after
// ours.
void answerBulk(const View* view, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                const QueryBinding& b) {
  netsnmp_variable_list* slot = request->requestvb;
  int placed = 0;
  for (const QueryAnswer& a : b.answers) {
    netsnmp_variable_list* target = slot;
    // A repetition the worker found going on (in the view, after the answer
    // placed before it) is placed as it is; any other is judged against the
    // name before it, as a GET-NEXT from there.
    bool goesOn = placed > 0 && a.walksOn;
    if (placed > 0) {
      if (request->repeat <= 0 || slot->next_variable == nullptr) break;
      target = slot->next_variable;
      if (!goesOn) snmp_set_var_objid(target, slot->name, slot->name_length);
    }
    NextOutcome outcome = goesOn ? placeNext(reqinfo, request, target, a)
                                 : answerNext(view, reqinfo, request, target, a, false);
    if (outcome == NEXT_FAILED) return;
    if (outcome == NEXT_ELSEWHERE) break;
    if (placed > 0) {
      request->repeat--;
      slot = target;
    }
    placed++;
  }
  if (placed == 0) return;  // the first step already leaves: as a GET-NEXT
  request->requestvb = slot;
  if (request->repeat > 0 && slot->next_variable != nullptr && placed < b.steps) {
    netsnmp_variable_list* next = slot->next_variable;
    snmp_set_var_objid(next, slot->name, slot->name_length);
    snmp_set_var_typed_value(next, NS_ASN_NULL, nullptr, 0);
    request->repeat--;
    request->requestvb = next;
  }
}

// tooBig for a GET or GET-NEXT whose answer a UDP datagram cannot carry,
// before any answer is put in: error status tooBig, error index zero, and
// for SNMPv2c an empty variable-bindings list (the request's own names can
// themselves fill most of a datagram); SNMPv1 answers with the request's
// names. Only the standalone role sends datagrams itself.
bool answerTooBig(const QueryJob* job, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests,
                  bool delegated) {
  if (!standalone || reqinfo->asp == nullptr || reqinfo->asp->pdu == nullptr) return false;
  if (reqinfo->mode != MODE_GET && reqinfo->mode != MODE_GETNEXT) return false;
  size_t limit = qsAnswerSizeLimit(reqinfo->asp->pdu);
  if (qsAnswerSizeBound(job, requests, reqinfo->asp->pdu) <= limit) return false;
  size_t size = qsAnswerSize(job, requests, reqinfo->asp->pdu);
  if (size <= limit) return false;
  qsHostLog(HOST_LOG_WARN, "the answer to a request of %zu binding(s) would take %zu bytes, more than one datagram "
                           "carries (%zu): answering tooBig", job->bindings.size(), size, limit);
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
    // A delegated answer goes out as the request's bindings stand; keep them
    // as small as the request (an empty string for a GET-NEXT, whose
    // bindings net-snmp would otherwise walk on with).
    if (delegated) {
      if (reqinfo->mode == MODE_GET) {
        snmp_set_var_typed_value(r->requestvb, NS_ASN_NULL, nullptr, 0);
      } else {
        snmp_set_var_typed_value(r->requestvb, NS_ASN_OCTET_STR, reinterpret_cast<const u_char*>(""), 0);
      }
    }
  }
  netsnmp_set_request_error(reqinfo, requests, SNMP_ERR_TOOBIG);
  // net-snmp reports the lowest index of a failed binding; tooBig names none.
  requests->index = 0;
  // An error is answered from the agent's copy of the request: without its
  // bindings, the response carries none.
  netsnmp_pdu* request = reqinfo->asp->orig_pdu;
  if (request != nullptr && request->version != SNMP_VERSION_1) {
    snmp_free_varbind(request->variables);
    request->variables = nullptr;
  }
  return true;
}

// Puts the job's answers into the requests it was made from.
void answerJob(const QueryJob* job, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests,
               bool delegated) {
  if (answerTooBig(job, reqinfo, requests, delegated)) return;
  const View* view = static_cast<const View*>(job->view);
  int mode = reqinfo->mode;
  size_t i = 0;
  for (netsnmp_request_info* r = requests; r != nullptr && i < job->bindings.size(); r = r->next, ++i) {
    const QueryBinding& b = job->bindings[i];
    if (b.answers.empty()) {
      netsnmp_set_request_error(reqinfo, r, SNMP_ERR_GENERR);
    } else if (b.orNext) {
      answerNext(view, reqinfo, r, r->requestvb, b.answers.front(), true);
    } else if (mode == MODE_GET) {
      answerGet(reqinfo, r, b.answers.front());
    } else if (mode == MODE_GETNEXT) {
      answerNext(view, reqinfo, r, r->requestvb, b.answers.front(), false);
    } else {
      answerBulk(view, reqinfo, r, b);
    }
  }
}

// The delegated cache behind token when net-snmp still waits for its
// request, else null. The cache is ours either way: when its request has
// gone (net-snmp answered or dropped it meanwhile) it is freed here, since
// net-snmp's check only says whether the request is still there.
netsnmp_delegated_cache* takeCache(void* token) {
  netsnmp_delegated_cache* cache = static_cast<netsnmp_delegated_cache*>(token);
  if (cache == nullptr) return nullptr;
  if (netsnmp_handler_check_cache(cache) != nullptr) return cache;
  netsnmp_free_delegated_cache(cache);
  return nullptr;
}

// Completes a delegated job's requests (when net-snmp still waits for them)
// and releases the job. Runs on the agent loop only.
void completeJob(QueryJob* job) {
  outstanding.remove(job);
  stopAnswerTimerWhenIdle();
  if (job->abandoned.load()) {
    delete job;
    return;
  }
  qsNoteLibraryAnswer();
  netsnmp_delegated_cache* cache = takeCache(job->token);
  if (cache == nullptr) {
    // The request went away meanwhile (its session closed).
    qsHostLog(HOST_LOG_DEBUG, "answer for a request that is gone");
    delete job;
    return;
  }
  for (netsnmp_request_info* r = cache->requests; r != nullptr; r = r->next) r->delegated = REQUEST_IS_NOT_DELEGATED;
  answerJob(job, cache->reqinfo, cache->requests, true);
  netsnmp_free_delegated_cache(cache);
  delete job;
}

// Readable worker eventfd: complete every finished job.
void onWorkerReady(int fd, void*) {
  uint64_t count = 0;
  if (read(fd, &count, sizeof count) < 0) { /* nothing pending; harmless */
  }
  while (QueryJob* job = qsTakeFinishedQuery()) completeJob(job);
}

// Answers genErr for requests the library has held past the answer timeout,
// so that an AgentX master, which drops a subagent whose answer is late,
// keeps the session. The worker skips what is left of such a job.
void onAnswerTimer(unsigned int, void*) {
  auto now = std::chrono::steady_clock::now();
  unsigned answered = 0;
  for (auto it = outstanding.begin(); it != outstanding.end();) {
    QueryJob* job = *it;
    if (now - job->submitted < std::chrono::seconds(answerTimeoutSeconds)) {
      ++it;
      continue;
    }
    it = outstanding.erase(it);
    job->abandoned.store(true);
    netsnmp_delegated_cache* cache = takeCache(job->token);
    job->token = nullptr;
    if (cache == nullptr) continue;
    ++answered;
    for (netsnmp_request_info* r = cache->requests; r != nullptr; r = r->next) {
      r->delegated = REQUEST_IS_NOT_DELEGATED;
    }
    netsnmp_set_request_error(cache->reqinfo, cache->requests, SNMP_ERR_GENERR);
    netsnmp_free_delegated_cache(cache);
  }
  qsNoteHeldRequests(answered, answerTimeoutSeconds, qsWorkerWaitsForMutexes());
  stopAnswerTimerWhenIdle();
}

// A dropped request: its PDU goes away without an answer, once net-snmp has
// finished with the pass that delegated it.
void onDropRequest(unsigned int, void* token) {
  netsnmp_delegated_cache* cache = takeCache(token);
  if (cache == nullptr) return;
  netsnmp_agent_session* asp = cache->reqinfo != nullptr ? cache->reqinfo->asp : nullptr;
  netsnmp_free_delegated_cache(cache);
  if (asp != nullptr) netsnmp_remove_and_free_agent_snmp_session(asp);
}

// A second after the first request turned away: how many the bound turned
// away in that second.
void onDropCount(unsigned int, void*) {
  dropCountDue = false;
  if (droppedLastSecond == 0) return;
  size_t bindings = 0;
  size_t pending = qsPendingQueries(&bindings);
  qsHostLog(HOST_LOG_WARN, "%u request(s) %s in the last second: %zu (%zu bindings) wait for the library already",
            droppedLastSecond, standalone ? "dropped" : "answered genErr", pending, bindings);
  droppedLastSecond = 0;
}

// Beyond the bound: standalone, the request is dropped as a UDP agent under
// overload may drop it; through AgentX it is answered genErr at once.
void turnAway(netsnmp_mib_handler* handler, netsnmp_handler_registration* reginfo,
              netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests) {
  ++droppedLastSecond;
  if (!dropCountDue) dropCountDue = snmp_alarm_register(1, 0, onDropCount, nullptr) != 0;
  netsnmp_delegated_cache* cache =
      standalone ? netsnmp_create_delegated_cache(handler, reginfo, reqinfo, requests, nullptr) : nullptr;
  struct timeval soon = {0, 1};
  if (cache == nullptr || snmp_alarm_register_hr(soon, 0, onDropRequest, cache) == 0) {
    if (cache != nullptr) netsnmp_free_delegated_cache(cache);
    netsnmp_set_request_error(reqinfo, requests, SNMP_ERR_GENERR);
    return;
  }
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) r->delegated = REQUEST_IS_DELEGATED;
}

// Keeps a job that came back to its handler as its view's spare.
void releaseJob(View* view, QueryJob* job) {
  if (view->spare != nullptr) {
    delete job;
    return;
  }
  job->recycle();
  view->spare = job;
}

QueryJob* makeJob(View* view, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests) {
  QueryJob* job = view->spare;
  view->spare = nullptr;
  if (job == nullptr) {
    job = new QueryJob;
    job->view = view;
    job->viewIds = view->ids;
  }
  job->pduType = reqinfo->mode == MODE_GET ? SNMP_PDU_GET : SNMP_PDU_GETNEXT;
  job->bindings.resize(countRequests(requests));
  size_t i = 0;
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next, ++i) {
    QueryBinding& b = job->bindings[i];
    b.unknown = false;
    b.steps = 1;
    if (!qsOidToIds(r->requestvb->name, r->requestvb->name_length, &b.name)) {
      // A sub-identifier beyond 32 bits names nothing the library serves: a
      // GET is unknown without asking; a GET-NEXT asks from the largest
      // sub-identifier there instead, and answers before the name are
      // passed over like any answer that is not after it.
      b.name.push_back(UINT32_MAX);
      b.unknown = job->pduType == SNMP_PDU_GET;
    }
    // An AgentX master asks for a GET-NEXT that includes its start name
    // (the start of our subtree when the walk comes from before it); net-snmp
    // hands such a request to the handler as a GET of that name. The worker
    // then walks on from it when the name itself holds nothing.
    b.orNext = reqinfo->mode == MODE_GET && r->inclusive;
    if (reqinfo->mode == MODE_GETBULK && r->repeat > 0) b.steps = r->repeat + 1;
  }
  return job;
}

int viewHandler(netsnmp_mib_handler* handler, netsnmp_handler_registration* reginfo,
                netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests) {
  if (reqinfo->mode != MODE_GET && reqinfo->mode != MODE_GETNEXT && reqinfo->mode != MODE_GETBULK) {
    // Writes never reach a read-only registration; anything else is not ours.
    return SNMP_ERR_NOERROR;
  }
  size_t pendingBindings = 0;
  size_t pending = qsPendingQueries(&pendingBindings);
  if (pending > 0 && (pending >= kQueueBound || pendingBindings + countRequests(requests) > kQueueBindingBound)) {
    turnAway(handler, reginfo, reqinfo, requests);
    ++answerCounts.turnedAway;
    return SNMP_ERR_NOERROR;
  }
  View* view = static_cast<View*>(handler->myvoid);
  QueryJob* job = makeJob(view, reqinfo, requests);
  // Nothing would hold the library: answer here, without a thread hand-off.
  if (pending == 0 && qsRunQueryInline(job)) {
    ++answerCounts.inlineCalls;
    qsNoteLibraryAnswer();
    answerJob(job, reqinfo, requests, false);
    releaseJob(view, job);
    return SNMP_ERR_NOERROR;
  }
  // An idle worker answers most jobs in microseconds: wait for it and answer
  // now, without the round through the agent loop.
  bool wait = pending == 0;
  qsSubmitQuery(job, wait);
  if (wait && qsWaitQuery(job, kInlineWaitMs)) {
    ++answerCounts.waited;
    qsNoteLibraryAnswer();
    answerJob(job, reqinfo, requests, false);
    releaseJob(view, job);
    return SNMP_ERR_NOERROR;
  }
  netsnmp_delegated_cache* cache = netsnmp_create_delegated_cache(handler, reginfo, reqinfo, requests, nullptr);
  if (cache == nullptr) {
    // The worker still has the job; it comes back unclaimed and goes.
    job->abandoned.store(true);
    netsnmp_set_request_error(reqinfo, requests, SNMP_ERR_GENERR);
    return SNMP_ERR_NOERROR;
  }
  job->token = cache;
  ++answerCounts.delegated;
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) r->delegated = REQUEST_IS_DELEGATED;
  noteOutstanding(job);
  return SNMP_ERR_NOERROR;
}

}  // namespace

bool qsRegisterViews(const std::vector<std::vector<UINT>>& list, int answerTimeout, int notifyFd) {
  answerTimeoutSeconds = answerTimeout;
  workerFd = notifyFd;
  standalone = !netsnmp_ds_get_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE);
  for (size_t i = 0; i < list.size(); ++i) {
    View* view = new View{list[i], "qssnmp-view-" + std::to_string(i + 1)};
    std::vector<oid> ids(view->ids.begin(), view->ids.end());
    // GETBULK included: the handler answers every repetition in one job.
    netsnmp_handler_registration* reg = netsnmp_create_handler_registration(
        view->label.c_str(), viewHandler, ids.data(), ids.size(), HANDLER_CAN_RONLY | HANDLER_CAN_GETBULK);
    if (reg == nullptr) {
      qsHostLog(HOST_LOG_ERROR, "cannot create the registration of view %s",
                qsDottedOid(view->ids.data(), view->ids.size()).c_str());
      delete view;
      return false;
    }
    reg->handler->myvoid = view;
    int rc = netsnmp_register_handler(reg);
    if (rc != MIB_REGISTERED_OK) {
      qsHostLog(HOST_LOG_ERROR, "net-snmp refused the registration of view %s (code %d)",
                qsDottedOid(view->ids.data(), view->ids.size()).c_str(), rc);
      delete view;
      return false;
    }
    views.push_back(view);
  }
  if (register_readfd(workerFd, onWorkerReady, nullptr) != 0) {
    qsHostLog(HOST_LOG_ERROR, "cannot watch the worker's eventfd");
    return false;
  }
  return true;
}

void qsLogAnswerCounts(void) {
  const AnswerCounts& c = answerCounts;
  qsHostLog(HOST_LOG_INFO,
            "%llu request(s) to the views: %llu answered at once, %llu by the worker at once, %llu later; "
            "%llu turned away",
            c.inlineCalls + c.waited + c.delegated + c.turnedAway, c.inlineCalls, c.waited, c.delegated,
            c.turnedAway);
}

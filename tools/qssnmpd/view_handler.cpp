// The views' net-snmp handler and the completion of delegated requests.
//
// A GET is answered from the library's binding, noSuchName becomes
// noSuchInstance (net-snmp turns it back into noSuchName for SNMPv1) and
// genErr stays genErr. A GET-NEXT whose answer is noSuchName, or lies outside
// the view it was asked in, leaves the binding untouched: net-snmp then asks
// the next registered subtree (ours or another agent's). The handler never
// answers endOfMibView itself, which would end GETBULK repetitions early and
// lose the bindings of the subtrees after ours.
#include "view_handler.h"

#include "varbind_convert.h"

#include <chrono>
#include <list>
#include <string>
#include <unistd.h>

#include "extension_library.h"
#include "host_log.h"
#include "query_worker.h"

namespace {

struct View {
  std::vector<UINT> ids;
  std::string label;
};

std::vector<View*> views;
std::list<QueryJob*> outstanding; /* submitted, not yet answered */
int answerTimeoutSeconds = 0;
int workerFd = -1;

bool insideView(const View* view, const AsnObjectIdentifier* name) {
  if (name->idLength < view->ids.size() || name->ids == nullptr) return false;
  for (size_t i = 0; i < view->ids.size(); ++i) {
    if (name->ids[i] != view->ids[i]) return false;
  }
  return true;
}

void answerGet(netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request, const QueryBinding& b) {
  if (b.status == SNMP_ERRORSTATUS_NOERROR && b.answer.value.asnType != ASN_NULL) {
    if (!qsSetVariableValue(request->requestvb, &b.answer.value)) {
      qsHostLog(HOST_LOG_WARN, "cannot carry the library's value of type 0x%02x", b.answer.value.asnType);
      netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
    }
  } else if (b.status == SNMP_ERRORSTATUS_NOERROR || b.status == SNMP_ERRORSTATUS_NOSUCHNAME) {
    netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHINSTANCE);
  } else {
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
  }
}

// A GET-NEXT answer; with mayEqual (an AgentX GET-NEXT that includes its
// start name) the answer may be the request's own name.
void answerNext(const View* view, netsnmp_agent_request_info* reqinfo, netsnmp_request_info* request,
                const QueryBinding& b, bool mayEqual) {
  if (b.status == SNMP_ERRORSTATUS_NOSUCHNAME) return;  // nothing after the name: next subtree
  if (b.status != SNMP_ERRORSTATUS_NOERROR) {
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
    return;
  }
  const AsnObjectIdentifier& name = b.answer.name;
  // Past the view (the library walks on across views and reports the end of
  // its data with a name after all of them), or not after the request: let
  // net-snmp carry on with the next subtree.
  if (b.answer.value.asnType == ASN_NULL || !insideView(view, &name) ||
      qsCompareIds(name.ids, name.idLength, request->requestvb->name, request->requestvb->name_length) < (mayEqual ? 0 : 1)) {
    return;
  }
  if (!qsSetVariableName(request->requestvb, &name) || !qsSetVariableValue(request->requestvb, &b.answer.value)) {
    qsHostLog(HOST_LOG_WARN, "cannot carry the library's answer of type 0x%02x", b.answer.value.asnType);
    netsnmp_set_request_error(reqinfo, request, SNMP_ERR_GENERR);
  }
}

// Completes the job's requests (when net-snmp still waits for them) and
// releases the job. Runs on the agent loop only.
void completeJob(QueryJob* job) {
  outstanding.remove(job);
  if (job->abandoned.load()) {
    delete job;
    return;
  }
  netsnmp_delegated_cache* cache = netsnmp_handler_check_cache(static_cast<netsnmp_delegated_cache*>(job->token));
  if (cache == nullptr) {
    // The request went away meanwhile (its session closed).
    qsHostLog(HOST_LOG_DEBUG, "answer for a request that is gone");
    delete job;
    return;
  }
  const View* view = static_cast<const View*>(job->view);
  int mode = cache->reqinfo->mode;
  size_t i = 0;
  for (netsnmp_request_info* r = cache->requests; r != nullptr && i < job->bindings.size(); r = r->next, ++i) {
    if (job->bindings[i].orNext) {
      answerNext(view, cache->reqinfo, r, job->bindings[i], true);
    } else if (mode == MODE_GET) {
      answerGet(cache->reqinfo, r, job->bindings[i]);
    } else {
      answerNext(view, cache->reqinfo, r, job->bindings[i], false);
    }
    r->delegated = REQUEST_IS_NOT_DELEGATED;
  }
  // GETBULK runs as GET-NEXT; the repetition bookkeeping of the requests
  // answered late is net-snmp's bulk-to-next step, done here instead.
  if (mode == MODE_GETBULK) netsnmp_bulk_to_next_fix_requests(cache->requests);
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
  for (auto it = outstanding.begin(); it != outstanding.end();) {
    QueryJob* job = *it;
    if (now - job->submitted < std::chrono::seconds(answerTimeoutSeconds)) {
      ++it;
      continue;
    }
    it = outstanding.erase(it);
    job->abandoned.store(true);
    netsnmp_delegated_cache* cache = netsnmp_handler_check_cache(static_cast<netsnmp_delegated_cache*>(job->token));
    if (cache == nullptr) continue;
    qsHostLog(HOST_LOG_WARN, "the library has held a request for %d s: answering genErr", answerTimeoutSeconds);
    for (netsnmp_request_info* r = cache->requests; r != nullptr; r = r->next) {
      r->delegated = REQUEST_IS_NOT_DELEGATED;
    }
    netsnmp_set_request_error(cache->reqinfo, cache->requests, SNMP_ERR_GENERR);
    netsnmp_free_delegated_cache(cache);
  }
}

int viewHandler(netsnmp_mib_handler* handler, netsnmp_handler_registration* reginfo,
                netsnmp_agent_request_info* reqinfo, netsnmp_request_info* requests) {
  (void)reginfo;
  if (reqinfo->mode != MODE_GET && reqinfo->mode != MODE_GETNEXT) {
    // Writes never reach a read-only registration; anything else is not ours.
    return SNMP_ERR_NOERROR;
  }
  QueryJob* job = new QueryJob;
  job->view = handler->myvoid;
  job->pduType = reqinfo->mode == MODE_GET ? SNMP_PDU_GET : SNMP_PDU_GETNEXT;
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
    QueryBinding b;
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
    job->bindings.push_back(std::move(b));
  }
  job->token = netsnmp_create_delegated_cache(handler, reginfo, reqinfo, requests, nullptr);
  if (job->token == nullptr) {
    delete job;
    netsnmp_set_request_error(reqinfo, requests, SNMP_ERR_GENERR);
    return SNMP_ERR_NOERROR;
  }
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) r->delegated = REQUEST_IS_DELEGATED;
  outstanding.push_back(job);
  qsSubmitQuery(job);
  return SNMP_ERR_NOERROR;
}

}  // namespace

bool qsRegisterViews(const std::vector<std::vector<UINT>>& list, int answerTimeout, int notifyFd) {
  answerTimeoutSeconds = answerTimeout;
  workerFd = notifyFd;
  for (size_t i = 0; i < list.size(); ++i) {
    View* view = new View{list[i], "qssnmp-view-" + std::to_string(i + 1)};
    std::vector<oid> ids(view->ids.begin(), view->ids.end());
    netsnmp_handler_registration* reg = netsnmp_create_handler_registration(
        view->label.c_str(), viewHandler, ids.data(), ids.size(), HANDLER_CAN_RONLY);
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
  if (answerTimeoutSeconds > 0) {
    struct timeval every = {0, 250 * 1000};
    snmp_alarm_register_hr(every, SA_REPEAT, onAnswerTimer, nullptr);
  }
  return true;
}

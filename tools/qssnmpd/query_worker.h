/*
** The one thread that calls SnmpExtensionQuery.
**
** The library may hold a request for seconds (while it starts, refreshes or
** re-attaches to the server), so net-snmp's loop never calls it: a handler
** turns the bindings net-snmp gives it for one PDU into one job, the worker
** answers the job's bindings in order (a GETBULK binding with all its
** repetitions, as GET-NEXTs chained within the view), and the job comes back
** either to a handler that waits for it briefly (qsWaitQuery) or, when that
** wait ran out, through an eventfd that the agent loop watches. Jobs are
** owned by whoever holds them: the agent loop allocates and submits, the
** worker fills and returns, the agent loop completes and deletes. Nothing
** here touches net-snmp.
*/
#ifndef QS_QSSNMPD_QUERY_WORKER_H
#define QS_QSSNMPD_QUERY_WORKER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/snmp/snmp_api.h"

/* One answer of the library: its status and, when it was asked, the binding
** it gave (freed with the job). */
struct QueryAnswer {
  AsnInteger32 status = SNMP_ERRORSTATUS_GENERR;
  RFC1157VarBind binding = {};
  bool asked = false;
  /* A GET-NEXT step after the first that goes on: noError, a value, inside
  ** the job's view and after the answer before it. */
  bool walksOn = false;
};

struct QueryBinding {
  std::vector<UINT> name;            /* the request's name */
  bool unknown = false;              /* a name the library cannot serve: noSuchName without asking */
  bool orNext = false;               /* a GET that becomes a GET-NEXT of the same name when it finds nothing */
  int steps = 1;                     /* GET-NEXT steps wanted (a GETBULK binding's repetitions) */
  /* One answer per step taken. A walk of several steps stops after an answer
  ** that is not noError, not a value, not inside the job's view or not after
  ** the name before it; that answer is the last one kept. */
  std::vector<QueryAnswer> answers;
};

struct QueryJob {
  void* token = nullptr;             /* the agent loop's handle on the request (its delegated cache) */
  const void* view = nullptr;        /* the view the requests arrived in */
  std::vector<UINT> viewIds;         /* that view's OID, where a walk of several steps stops */
  BYTE pduType = SNMP_PDU_GET;       /* SNMP_PDU_GET or SNMP_PDU_GETNEXT */
  std::vector<QueryBinding> bindings;
  std::chrono::steady_clock::time_point submitted;
  std::atomic<bool> abandoned{false}; /* answered without the library; skip what is left */
  bool waitedFor = false;            /* worker lock: a handler waits for it (no eventfd) */
  std::atomic<bool> done{false};     /* set under the worker lock: the worker has finished it */
  ~QueryJob();
  /* Releases the library's answers and readies the job for another request
  ** of the agent loop; the lists keep what they have allocated. */
  void recycle();
};

/* True when the name lies in the view's subtree (the view's OID a prefix of
** it): where a walk of several steps stops, and where the agent loop passes
** an answer on to the next subtree. */
bool qsNameInView(const std::vector<UINT>& view, const AsnObjectIdentifier* name);

/* Starts the worker. Finished jobs that nobody waits for are announced by
** writing 1 to notifyFd (an eventfd). */
bool qsStartQueryWorker(PFNSNMPEXTENSIONQUERY query, int notifyFd);

/* Queues a job; the worker owns it until qsWaitQuery or qsTakeFinishedQuery
** returns it. With waitFor the caller goes on with qsWaitQuery at once. */
void qsSubmitQuery(QueryJob* job, bool waitFor);

/* Waits up to waitMs for a job submitted with waitFor. True: the job is
** finished and back with the caller. False: it is not; it will come back
** through the eventfd and qsTakeFinishedQuery. */
bool qsWaitQuery(QueryJob* job, int waitMs);

/* Answers the job on the calling thread when the library would not make it
** wait: the worker is idle and both request mutexes are free right now (the
** watcher is not refreshing or re-attaching). True: the job is answered and
** stays with the caller. False: nothing was asked; submit it. */
bool qsRunQueryInline(QueryJob* job);

/* Jobs submitted and not yet finished (queued or in the library), and
** their bindings. */
size_t qsPendingQueries(size_t* bindings);

/* True while the worker waits for the request mutexes for a job (another
** thread or process holds one of them), not inside the library. */
bool qsWorkerWaitsForMutexes(void);

/* The next finished job, or null. */
QueryJob* qsTakeFinishedQuery(void);

/* Asks the worker to stop after the call it is in and waits up to waitMs for
** it. Returns false when the library still holds the worker; the thread is
** then left to end with the process. Jobs still queued are dropped. */
bool qsStopQueryWorker(int waitMs);

#endif

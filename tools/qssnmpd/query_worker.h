/*
** The one thread that calls SnmpExtensionQuery.
**
** The library may hold a request for seconds (while it starts, refreshes or
** re-attaches to the server), so net-snmp's loop never calls it: a handler
** turns its requests into a job, the worker answers the job's bindings one
** at a time in submission order, and hands the finished job back through an
** eventfd that the agent loop watches. Jobs are owned by whoever holds them:
** the agent loop allocates and submits, the worker fills and returns, the
** agent loop completes and deletes. Nothing here touches net-snmp.
*/
#ifndef QS_QSSNMPD_QUERY_WORKER_H
#define QS_QSSNMPD_QUERY_WORKER_H

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/snmp/snmp_api.h"

struct QueryBinding {
  std::vector<UINT> name;            /* the request's name */
  bool unknown = false;              /* a name the library cannot serve: noSuchName without asking */
  bool orNext = false;               /* a GET that becomes a GET-NEXT of the same name when it finds nothing */
  bool asked = false;                /* the library was called for it */
  AsnInteger32 status = SNMP_ERRORSTATUS_GENERR;
  RFC1157VarBind answer = {};        /* the library's answer, freed with the job */
};

struct QueryJob {
  void* token = nullptr;             /* the agent loop's handle on the request (its delegated cache) */
  const void* view = nullptr;        /* the view the requests arrived in */
  BYTE pduType = SNMP_PDU_GET;       /* SNMP_PDU_GET or SNMP_PDU_GETNEXT */
  std::vector<QueryBinding> bindings;
  std::chrono::steady_clock::time_point submitted;
  std::atomic<bool> abandoned{false}; /* answered without the library; skip what is left */
  ~QueryJob();
};

/* Starts the worker. Finished jobs are announced by writing 1 to notifyFd
** (an eventfd). */
bool qsStartQueryWorker(PFNSNMPEXTENSIONQUERY query, int notifyFd);

/* Queues a job; the worker owns it until qsTakeFinishedQuery returns it. */
void qsSubmitQuery(QueryJob* job);

/* The next finished job, or null. */
QueryJob* qsTakeFinishedQuery(void);

/* Asks the worker to stop after the call it is in and waits up to waitMs for
** it. Returns false when the library still holds the worker; the thread is
** then left to end with the process. Jobs still queued are dropped. */
bool qsStopQueryWorker(int waitMs);

#endif

/*
** The views under net-snmp: one read-only registration per view, whose
** handler delegates GET and GET-NEXT to the query worker and completes the
** delegated requests in the agent loop when the worker hands them back.
*/
#ifndef QS_QSSNMPD_VIEW_HANDLER_H
#define QS_QSSNMPD_VIEW_HANDLER_H

#include <vector>

#include "platform/base/wintypes.h"

/* Registers every view. answerTimeout (seconds, 0 = none) bounds how long a
** request may wait for the library before it is answered genErr. Must be
** called after init_agent and before init_snmp. notifyFd is the eventfd the
** worker writes when a job is finished. */
bool qsRegisterViews(const std::vector<std::vector<UINT>>& views, int answerTimeout, int notifyFd);

/* Logs how the requests were answered so far (at once in the agent loop, by
** the worker while the handler waited, later, turned away). */
void qsLogAnswerCounts(void);

#endif

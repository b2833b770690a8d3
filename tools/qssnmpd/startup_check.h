/*
** qssnmpd --check: every condition the agent needs to start and to see its
** server, tested one after another without starting anything, one line per
** check on standard output ("NAME: ok (detail)" or "NAME: FAILED: cause").
*/
#ifndef QS_QSSNMPD_STARTUP_CHECK_H
#define QS_QSSNMPD_STARTUP_CHECK_H

#include "host_options.h"

/* Runs the checks for the role the options give (the AgentX socket for
** --agentx or no role, the listening address for --listen). Returns the
** number of checks that failed. */
int qsRunStartupChecks(const HostOptions& options);

#endif

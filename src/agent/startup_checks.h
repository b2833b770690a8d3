/*
** The agent's start-up checks, one at a time, for a host that wants to
** tell an operator what would stop or hamper the start before running it
** (qssnmpd --check). Each check reads what the start-up reads, the way it
** reads it, and changes nothing: no configuration is kept, no log is
** opened, no object is created.
*/
#ifndef QS_AGENT_STARTUP_CHECKS_H
#define QS_AGENT_STARTUP_CHECKS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs check number index (0, 1, ...): its name goes to name, one line of
** text to text (what was found, or the cause of the failure; no newline).
** Returns 1 when the check passed, 0 when it failed, -1 when there is no
** check of that number (nothing written). In order: "agent key" (LOGDIR
** usable), "client environment" (the four values), "installation"
** (VELTRANODIR's etc/ and template), "configuration file" (readable and
** accepted), "shared memory" (the server's first piece can be opened by
** this account). A check that needs what an earlier one failed to find
** fails with that cause. Exported. */
int qsStartupCheck(int index, char* name, size_t nameSize, char* text, size_t textSize);

#ifdef __cplusplus
}
#endif

#endif

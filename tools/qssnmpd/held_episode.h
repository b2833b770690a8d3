/*
** Episodes of held requests, for the host's log: from the first request the
** library has held past the answer timeout (answered genErr without it)
** until it answers a request again. One line when an episode begins and one
** when it ends, however many requests it turns into genErr, so that a
** holder that never lets go (of the request mutexes, say) leaves a trace
** without filling the log. Agent loop only.
*/
#ifndef QS_QSSNMPD_HELD_EPISODE_H
#define QS_QSSNMPD_HELD_EPISODE_H

/* count requests were answered genErr after timeoutSeconds; waitingForMutexes
** says the worker was waiting for the request mutexes, not inside the
** library. */
void qsNoteHeldRequests(unsigned count, int timeoutSeconds, bool waitingForMutexes);

/* The library has answered a request. */
void qsNoteLibraryAnswer(void);

#endif

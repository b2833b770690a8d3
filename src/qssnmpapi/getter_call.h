/*
** The getter call: the unit in which the guard counts the attempts after a
** fault (see shm_access.h). A table handler's fetch step is one call, also
** when it asks a second getter for the same row; a getter called on its own
** is one too. Calls nest, and only the outermost counts.
**
** Kept apart from the guard so that the table handlers can open a call
** without pulling in the rest of the monitoring interface. One state for
** the process, used under the agent's request mutexes.
*/
#ifndef QS_QSSNMPAPI_GETTER_CALL_H
#define QS_QSSNMPAPI_GETTER_CALL_H

#ifdef __cplusplus
extern "C" {
#endif

void qsBeginGetterCall(void);
void qsEndGetterCall(void);
/* For the guard at every region entry: 1 when the region is the first of a
** call, or lies outside every call (its attempts start again), else 0. */
int qsGetterCallStartsAttempts(void);
/* Forgets any open call (the watcher, after a fault escaped a tick). */
void qsResetGetterCall(void);

#ifdef __cplusplus
}

/* A getter call for the life of a scope. */
struct QsGetterCall {
  QsGetterCall() { qsBeginGetterCall(); }
  ~QsGetterCall() { qsEndGetterCall(); }
  QsGetterCall(const QsGetterCall&) = delete;
  QsGetterCall& operator=(const QsGetterCall&) = delete;
};
#endif

#endif

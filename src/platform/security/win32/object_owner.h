/*
** Whom a named object may belong to, on Windows: the system's access control
** decides when a named object is opened, so nothing here refuses one and no
** reason is ever recorded.
*/
#ifndef QS_PLATFORM_SECURITY_OBJECT_OWNER_H
#define QS_PLATFORM_SECURITY_OBJECT_OWNER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The reason of this thread's last refusal: always empty here. */
static inline const char* qsObjectRefusal(void) { return ""; }

/* Forgets this thread's last refusal. */
static inline void qsClearObjectRefusal(void) {}

/* Windows objects belong to no POSIX group: the name is always empty. */
static inline void qsObjectGroupName(const char* posixName, char* out, size_t outSize) {
  (void)posixName;
  if (outSize > 0) out[0] = '\0';
}

#ifdef __cplusplus
}
#endif

#endif

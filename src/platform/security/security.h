/*
** The security layer: who runs the process, and whether that account may
** write the server's shared memory (it is the server's administrator).
**
** An account is the server's administrator when it is root or when the
** process has the server's administrators' group among its groups (effective
** or supplementary), the group named by the setting QS_ADMIN_GROUP, by
** default "qestra-admin". Only the process's own credentials count: a group
** the account was added to after the process started does not.
*/
#ifndef QS_PLATFORM_SECURITY_H
#define QS_PLATFORM_SECURITY_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QS_SECURITY_OK 0
#define QS_ADMIN_GROUP_DEFAULT "qestra-admin"

typedef struct {
  char computerName[256]; /* the host name */
  char accountName[256];  /* the effective user's name, or its number when it has no entry */
  char domainName[256];   /* local accounts: the computer name */
  char adminGroup[64];    /* the administrators' group in effect */
  int administrator;      /* 1 when the account is the server's administrator */
} QsSecurityInfo;

/* Establishes the account, the computer and the administrators' group for
** the process (again on every call, so a retried start-up sees changes).
** Returns QS_SECURITY_OK, or ERROR_INVALID_PARAMETER when QS_ADMIN_GROUP is
** not a usable group name (letters, digits, '.', '_', '-', at most 32
** characters, not starting with '-'), or ERROR_NOT_ENOUGH_MEMORY when the
** process's groups cannot be read. A group that does not exist on this
** machine is not an error: nobody but root is then the administrator. */
int qsSecurityInit(void);

/* 1 when the process's account is the server's administrator (see above);
** establishes the state first when qsSecurityInit has not succeeded yet. */
int qsIsServerAdministrator(void);

/* What the last successful qsSecurityInit established (zeroed before). */
const QsSecurityInfo* qsSecurityInfo(void);

#ifdef __cplusplus
}
#endif

#endif

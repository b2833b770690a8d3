/*
** What the system says about the process's account, for the security
** layer (one implementation per platform).
*/
#ifndef QS_PLATFORM_SECURITY_ACCOUNT_H
#define QS_PLATFORM_SECURITY_ACCOUNT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The computer's name into out: 0, or -1 when it cannot be read. */
int qsAccountComputerName(char* out, size_t size);

/* The account's name into out (its number when it has no name). */
void qsAccountName(char* out, size_t size);

/* 1 when the account is an administrator of the machine or has the named
** group among its groups, 0 when not (also when the group does not exist),
** -1 when the groups cannot be read. */
int qsAccountIsAdministrator(const char* group);

#ifdef __cplusplus
}
#endif

#endif

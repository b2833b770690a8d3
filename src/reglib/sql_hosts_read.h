/*
** Reading many SQL hosts entries in one pass, for the monitoring side's SQL
** hosts table: the machine is chosen and the hosts key opened once for all
** of them, instead of once per entry as a call of VltrRegSqlHostsEx per
** record would. Not exported.
*/
#ifndef QS_REGLIB_SQL_HOSTS_READ_H
#define QS_REGLIB_SQL_HOSTS_READ_H

#include "reglib/vltrreg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads count records, each named by its serverName, as mode 1 of
** VltrRegSqlHostsEx reads one; unlike it, an entry that fails (a server
** removed meanwhile) does not stop the rest: its record keeps what was read
** of it before the failure, and statuses (when given, count entries) gets
** each entry's status. Returns 87 for a bad key code, count or address, -2
** when neither the machine's nor the local hosts key can be opened, else 0. */
LONG qsRegReadSqlHosts(const char* machine, int keyCode, DWORD count, VltrSqlHostsRecord* records,
                       LONG* statuses);

/* Called with a server name that does not fit the records (more than 18
** characters), whole. */
typedef void (*QsRegPassedName)(const char* name, void* context);

/* Lists the server names below the hosts key as VltrRegSqlHostsEnum does,
** except that a name longer than 18 characters does not end the list: it is
** left out and handed to passed (when not null), and the other names stay. */
LONG qsRegListSqlHosts(const char* machine, int keyCode, char* buffer, DWORD* size, DWORD* count,
                       QsRegPassedName passed, void* context);

#ifdef __cplusplus
}
#endif

#endif

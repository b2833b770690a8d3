/*
** Groups of the SQL hosts directory, for the client library's connection
** code, which resolves a group to its member servers on an SQL hosts key it
** has opened. A group is a server entry whose PROTOCOL is exactly "group";
** its subkeys are named after its members, whose data are the server
** entries of the same names directly below the hosts key.
*/
#ifndef QS_REGLIB_SQLHOSTS_GROUPS_H
#define QS_REGLIB_SQLHOSTS_GROUPS_H

#include "reglib/vltrreg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Group routines of the client library's connection code, on an open SQL
** hosts key. */

/* True when name's subkey opens and its PROTOCOL is exactly "group". */
BOOL isSqlHostsGroup(HKEY hosts, const char* name);

/* The number of members of a group, 0 when name is not a group. */
int sqlHostsGroupSize(HKEY hosts, const char* name);

/* Fills at most *max short records with the members of group name, in index
** order, skipping members without a server entry; *max receives the number
** filled. Returns the status of the last value read (0 when the last member
** was read completely), or -1 when name is not a group or no member was
** read. */
LONG sqlHostsGroupMembers(HKEY hosts, const char* name, VltrSqlHostsShortRecord* records,
                          int* max);

#ifdef __cplusplus
}
#endif

#endif

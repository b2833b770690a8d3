/*
** DateAndTime values (SNMPv2-TC): 8 octets (year high, year low, month, day,
** hour, minutes, seconds, deci-seconds) or 11 with the direction ('+'/'-'),
** hours and minutes from UTC. Row records hold them byte for byte.
*/
#ifndef QS_QSSNMPAPI_DANDT_H
#define QS_QSSNMPAPI_DANDT_H

#include "platform/base/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QS_DANDT_SHORT 8
#define QS_DANDT_LONG 11

/* Converts calendar seconds since 1970 (UTC) into the 11-octet form in local
** time, with the zone's standard offset (daylight saving is never applied)
** and seconds at most 60. Returns one static result area that every call
** overwrites: copy it at once. Callers are serialised by the agent's
** request mutexes. */
BYTE* qsDAndT2Snmp(DWORD calendarSeconds);

#ifdef __cplusplus
}
#endif

#endif

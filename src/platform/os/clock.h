/*
** The local time of day and plain waiting, in the forms the library uses:
** a broken-down local time that is safe to take on any thread, the local
** zone's standard offset, and a sleep that is not cut short by signals.
*/
#ifndef QS_PLATFORM_OS_CLOCK_H
#define QS_PLATFORM_OS_CLOCK_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Local time of t into out. Returns 1, or 0 when t cannot be converted
** (out is then left as it was). */
int qsLocalTime(time_t t, struct tm* out);

/* The local zone's standard offset in seconds west of UTC (daylight saving
** not counted), from the zone setting as it is now; qsLocalTime calls after
** it use that setting too. */
long qsZoneSecondsWest(void);

/* Sleeps for the whole number of microseconds (nothing for 0 or less). */
void qsSleepMicroseconds(long long microseconds);

#ifdef __cplusplus
}
#endif

#endif

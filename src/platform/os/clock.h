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

/* Reads the local zone setting afresh (TZ, or the zone file when TZ is
** unset: a stat of it each time); qsLocalTime and qsZoneSecondsWest use it
** until the next call. The agent calls it once per refresh tick. */
void qsReadZone(void);

/* The local zone's standard offset in seconds west of UTC (daylight saving
** not counted), from the zone setting as qsReadZone last read it (read
** here the first time when it never was). */
long qsZoneSecondsWest(void);

/* Sleeps for the whole number of microseconds (nothing for 0 or less). */
void qsSleepMicroseconds(long long microseconds);

#ifdef __cplusplus
}
#endif

#endif

/*
** The process environment. qsPutEnv works like putenv but owns a copy of the
** string it is given and keeps every copy for the life of the process, so a
** caller may pass a temporary buffer, and a pointer that getenv returned
** earlier stays readable after the name is given a new value.
*/
#ifndef QS_PLATFORM_OS_ENV_H
#define QS_PLATFORM_OS_ENV_H

#ifdef __cplusplus
extern "C" {
#endif

/* Puts "NAME=value" into the environment. Returns 0 on success, -1 when the
** text is null, has no '=', has an empty name or cannot be copied.
** Safe to call from several threads. */
int qsPutEnv(const char* nameValue);

#ifdef __cplusplus
}
#endif

#endif

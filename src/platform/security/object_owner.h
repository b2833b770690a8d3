/*
** Whom a named object found under the IPC prefix may belong to.
**
** The prefix is shared by every account on the machine, so anybody can make
** an object under a name the agent uses before the agent or the server does
** (and then hold its mutex for ever, say). An existing object is taken only
** when its owner is this process's account, root, or a member of the
** server's administrators' group (QS_ADMIN_GROUP: the server's and its
** tools' accounts), and its mode lets nobody else write it: no write for
** others, and group write only in root's group, this process's own groups or
** the administrators' group. Everything else is refused, with a reason that
** names the object and its owner.
*/
#ifndef QS_PLATFORM_SECURITY_OBJECT_OWNER_H
#define QS_PLATFORM_SECURITY_OBJECT_OWNER_H

#include <stddef.h>
#include <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the object opened as fd under posixName (a POSIX shared-memory
** name, "/prefix.NAME") may be trusted, 0 when it is refused; the reason
** is then in qsObjectRefusal(). */
int qsTrustObject(int fd, const char* posixName);

/* The same for an object's status as fstat gave it. */
int qsTrustObjectStatus(const struct stat* st, const char* posixName);

/* Records why an existing object could not be opened at all (error is
** the open's errno, EACCES say): the reason names the object, its owner and
** its mode, as far as they can be read. */
void qsNoteObjectOpenFailure(const char* posixName, int error);

/* The reason of this thread's last refusal or failed open, without a final
** full stop or newline; empty when there was none. */
const char* qsObjectRefusal(void);

/* The name of the group that owns the shared-memory object posixName (its
** number when the group has no entry), or "" when its status cannot be
** read. For the line that tells an operator which group to join. */
void qsObjectGroupName(const char* posixName, char* out, size_t outSize);

/* Forgets this thread's last refusal. */
void qsClearObjectRefusal(void);

#ifdef __cplusplus
}
#endif

#endif

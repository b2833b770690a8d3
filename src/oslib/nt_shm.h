/*
** The server's shared-memory segment layer.
**
** The server's memory is a chain of segments; each segment is made of one or
** more named file mappings ("pieces") called "T" followed by the piece's key
** in decimal. The first piece of server n has the key ntShmFirstKey(n); the
** further pieces of the first segment follow with one more each, and the
** pieces of later segments are named in their segment headers (layouts in
** oslib/shm_layout.h).
**
** The server creates pieces (ntShmGet with a size) and maps them where their
** headers say; the agent opens them (ntShmGet with size 0) and maps the
** whole chain with ntShmAttach. Both sides map at the same addresses, so the
** 32-bit addresses in the records are valid in both processes.
**
** Errors are reported as numbers: NT_SHM_ENOENT (no such mapping),
** NT_SHM_ENOMEM (no memory, or too many segments), NT_SHM_EEXIST (exists, or
** the address range is occupied), NT_SHM_EINVAL (a view failed to map or
** unmap), NT_SHM_ENOSPC (mapping table full). ntShmAttach reports 0 for a
** server that is not running. Failures of the system calls are also written
** to standard output as "%s: w32ec=%d at %s:%d\n".
**
** State (mapping table, attached segments) is process-wide and not locked:
** callers serialise.
*/
#ifndef QS_OSLIB_NT_SHM_H
#define QS_OSLIB_NT_SHM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NT_SHM_ENOENT 2
#define NT_SHM_ENOMEM 12
#define NT_SHM_EACCES 13
#define NT_SHM_EEXIST 17
#define NT_SHM_EINVAL 22
#define NT_SHM_ENOSPC 28

#define NT_SHM_MAX_SEGMENTS 100
#define NT_SHM_TABLE_ENTRIES 4000

/* Key of the first piece of a server's memory: 0x52564801 + number * 65536. */
int ntShmFirstKey(int serverNumber);

/* Writes the piece name "T<key>" into out (at least 16 bytes). An attach
** that this account may not open (or may not trust) fails with
** NT_SHM_EACCES; the reason is in qsObjectRefusal() of the security layer. */
void ntShmPieceName(int key, char* out, int outSize);

/* Access mode for pieces opened afterwards: 0 (the default) opens and maps
** them read-only; 1 opens them for writing and maps them with all access
** (an account in the server's administrators' group). Pieces created with a
** size are always writable. */
void ntShmSetWriteAccess(int writable);

/* The access mode set by ntShmSetWriteAccess: 1 for writing, 0 read-only. */
int ntShmWriteAccess(void);

/* Opens the piece with this key: size 0 opens an existing mapping, a size
** creates a new one of that many bytes (an existing one is NT_SHM_EEXIST).
** A key already in the mapping table is found there. Returns the mapping
** table index, or -1 with *error set. */
int ntShmGet(int key, uint32_t size, int* error);

/* Maps the whole piece of a mapping table index at address (null: anywhere;
** an occupied range fails with NT_SHM_EEXIST, nothing is replaced). Returns
** the view, or null with *error set. */
void* ntShmAt(int id, void* address, int* error);

/* Size in bytes of the piece of a mapping table index, 0 when none. */
uint32_t ntShmPieceSize(int id);

/* Unmaps a view made by ntShmAt. When the piece's last view goes its
** mapping is closed and its table entry freed (a piece this process created
** then disappears from the system). Returns 0, or -1 with *error set. */
int ntShmDt(const void* address, int* error);

/* Attaches the whole server memory: the first segment at base (redirected
** once to the address its header names), then every further segment of the
** chain. Succeeds at once when something is attached already. Returns 1, or
** 0 with *error set (0 when the first piece does not exist). */
int ntShmAttach(uint32_t base, int firstKey, int* error);

/* Unmaps every attached segment and empties the attachment state. */
void ntShmDetachAll(void);

/* Attachment state: the number of attachments (0 = nothing attached), the
** resident header (null when detached), the recorded segments. */
int ntShmAttachCount(void);
void* ntShmResidentHeader(void);
int ntShmSegmentCount(void);
void* ntShmSegmentAddress(int index);

/* Called with the key and the view each time the first piece of the chain
** has been mapped, before its header is read; null removes it. Lets a test
** stand in for a server that rebuilds its memory during an attach. */
typedef void (*NtShmFirstPieceHook)(int key, void* view);
void ntShmSetFirstPieceHook(NtShmFirstPieceHook hook);

#ifdef __cplusplus
}
#endif

#endif

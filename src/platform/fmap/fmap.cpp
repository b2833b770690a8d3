// Named file mappings over POSIX shared-memory objects.
#include "platform/fmap/fmap.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <mutex>

#include "platform/base/ipc_name.h"
#include "platform/security/object_owner.h"

namespace {

constexpr uint32_t kFmapMagic = 0x464d4150;  // "FMAP"

struct FmapHandle {
  uint32_t magic;
  int fd;
  bool writable;
  bool creator;  // this handle made the name and removes it on close
  char posixName[128];
};

thread_local DWORD fmapLastError = 0;

// Views this process mapped, by start address, with their lengths. Never
// destroyed: the agent's watcher thread may still unmap while the process
// runs its exit-time destructors.
std::mutex fmapViewsLock;
std::map<uintptr_t, size_t>& fmapViews() {
  static std::map<uintptr_t, size_t>* views = new std::map<uintptr_t, size_t>();
  return *views;
}

DWORD fmapFail(DWORD error) {
  fmapLastError = error;
  return error;
}

DWORD fmapErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: case ENOSPC: case EFBIG: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG: case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// Handles that are open. A handle is looked up here before it is read, so a
// handle closed already (or never made) is refused without touching memory.
std::mutex fmapHandlesLock;
std::set<const void*>& fmapHandles() {
  static std::set<const void*>* handles = new std::set<const void*>();  // never destroyed, as above
  return *handles;
}

FmapHandle* fmapCheck(HANDLE h) {
  std::lock_guard<std::mutex> lock(fmapHandlesLock);
  if (h == nullptr || fmapHandles().count(h) == 0) return nullptr;
  FmapHandle* m = static_cast<FmapHandle*>(h);
  return m->magic == kFmapMagic ? m : nullptr;
}

void fmapSetInherit(int fd, bool inherit) {
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return;
  fcntl(fd, F_SETFD, inherit ? (flags & ~FD_CLOEXEC) : (flags | FD_CLOEXEC));
}

HANDLE fmapNewHandle(int fd, bool writable, bool creator, const char* posixName) {
  FmapHandle* m = new FmapHandle;
  m->magic = kFmapMagic;
  m->fd = fd;
  m->writable = writable;
  m->creator = creator;
  std::snprintf(m->posixName, sizeof m->posixName, "%s", posixName);
  std::lock_guard<std::mutex> lock(fmapHandlesLock);
  fmapHandles().insert(m);
  return m;
}

// Opens an existing mapping when its owner and mode may be trusted
// (platform/security/object_owner.h): the server's memory is read as it
// stands, so a piece planted by another account would steer what the agent
// answers. -1 on failure, with the error set.
int qsOpenTrusted(const char* posixName, int flags) {
  int fd = shm_open(posixName, flags, 0);
  if (fd < 0) {
    int error = errno;
    if (error != ENOENT) qsNoteObjectOpenFailure(posixName, error);
    fmapFail(fmapErrorFromErrno(error));
    return -1;
  }
  if (!qsTrustObject(fd, posixName)) {
    close(fd);
    fmapFail(ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD sizeHigh,
                                     DWORD sizeLow, LPCSTR name) {
  char posixName[128];
  if (file != INVALID_HANDLE_VALUE || sizeHigh != 0 || sizeLow == 0 ||
      (protect != PAGE_READWRITE && protect != PAGE_READONLY) ||
      !qsIpcName(name, posixName, sizeof posixName)) {
    fmapFail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool inherit = attributes != nullptr && attributes->bInheritHandle;
  int fd = shm_open(posixName, O_RDWR | O_CREAT | O_EXCL, 0660);
  if (fd >= 0) {
    fchmod(fd, 0660);  // independent of the umask: the agent's account shares the group
    if (ftruncate(fd, static_cast<off_t>(sizeLow)) != 0) {
      int e = errno;
      close(fd);
      shm_unlink(posixName);
      fmapFail(fmapErrorFromErrno(e));
      return nullptr;
    }
    fmapSetInherit(fd, inherit);
    fmapLastError = ERROR_SUCCESS;
    return fmapNewHandle(fd, true, true, posixName);
  }
  if (errno != EEXIST) {
    fmapFail(fmapErrorFromErrno(errno));
    return nullptr;
  }
  fd = qsOpenTrusted(posixName, protect == PAGE_READWRITE ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  fmapSetInherit(fd, inherit);
  fmapLastError = ERROR_ALREADY_EXISTS;
  return fmapNewHandle(fd, protect == PAGE_READWRITE, false, posixName);
}

extern "C" HANDLE OpenFileMappingA(DWORD access, BOOL inheritHandle, LPCSTR name) {
  char posixName[128];
  if (!qsIpcName(name, posixName, sizeof posixName)) {
    fmapFail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool writable = (access & FILE_MAP_WRITE) != 0;
  int fd = qsOpenTrusted(posixName, writable ? O_RDWR : O_RDONLY);
  if (fd < 0) return nullptr;
  fmapSetInherit(fd, inheritHandle != 0);
  fmapLastError = ERROR_SUCCESS;
  return fmapNewHandle(fd, writable, false, posixName);
}

extern "C" DWORD FileMappingSize(HANDLE mapping) {
  FmapHandle* m = fmapCheck(mapping);
  struct stat st;
  if (m == nullptr || fstat(m->fd, &st) != 0) return 0;
  return static_cast<DWORD>(st.st_size);
}

extern "C" LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes,
                                  LPVOID base) {
  FmapHandle* m = fmapCheck(mapping);
  if (m == nullptr) {
    fmapFail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  bool wantWrite = (access & FILE_MAP_WRITE) != 0;
  if (wantWrite && !m->writable) {
    fmapFail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t size = FileMappingSize(mapping);
  long page = sysconf(_SC_PAGESIZE);
  if (offsetHigh != 0 || offsetLow % static_cast<DWORD>(page) != 0 || offsetLow >= size ||
      (bytes != 0 && bytes > size - offsetLow)) {
    fmapFail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t length = bytes != 0 ? bytes : size - offsetLow;
  if (base != nullptr && reinterpret_cast<uintptr_t>(base) % static_cast<uintptr_t>(page) != 0) {
    fmapFail(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  int prot = PROT_READ | (wantWrite ? PROT_WRITE : 0);
  int flags = MAP_SHARED | (base != nullptr ? MAP_FIXED_NOREPLACE : 0);
  void* view = mmap(base, length, prot, flags, m->fd, static_cast<off_t>(offsetLow));
  if (view == MAP_FAILED) {
    fmapFail(errno == EEXIST || errno == EINVAL || errno == EPERM ? ERROR_INVALID_ADDRESS
                                                                   : fmapErrorFromErrno(errno));
    return nullptr;
  }
  if (base != nullptr && view != base) {  // a kernel that ignores the flag must not place it elsewhere
    munmap(view, length);
    fmapFail(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(fmapViewsLock);
  fmapViews()[reinterpret_cast<uintptr_t>(view)] = length;
  fmapLastError = ERROR_SUCCESS;
  return view;
}

extern "C" BOOL UnmapViewOfFile(LPCVOID base) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(fmapViewsLock);
    auto it = fmapViews().find(reinterpret_cast<uintptr_t>(base));
    if (it == fmapViews().end()) {
      fmapFail(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    fmapViews().erase(it);
  }
  if (munmap(const_cast<void*>(base), length) != 0) {
    fmapFail(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL CloseFileMapping(HANDLE mapping) {
  FmapHandle* m = nullptr;
  {
    // Taken out of the open set first, so two closes cannot both free it.
    std::lock_guard<std::mutex> lock(fmapHandlesLock);
    if (mapping != nullptr && fmapHandles().erase(mapping) == 1) m = static_cast<FmapHandle*>(mapping);
  }
  if (m == nullptr || m->magic != kFmapMagic) {
    fmapFail(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->creator) shm_unlink(m->posixName);
  close(m->fd);
  m->magic = 0;
  delete m;
  return TRUE;
}

extern "C" BOOL RemoveFileMappingA(LPCSTR name) {
  char posixName[128];
  if (!qsIpcName(name, posixName, sizeof posixName)) {
    fmapFail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (shm_unlink(posixName) != 0) {
    fmapFail(fmapErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

extern "C" DWORD FileMappingLastError(void) { return fmapLastError; }

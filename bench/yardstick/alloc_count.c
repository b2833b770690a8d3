/*
** libqsalloccount.so: counts a process's heap allocations, for the
** benchmarks' allocations per binding. Loaded with LD_PRELOAD; every
** malloc, calloc and realloc (and so operator new) adds one to a counter,
** every free of a block one to another, then glibc does the work. The two
** 64-bit counters live in the first 16 bytes of the file named by
** QS_ALLOC_COUNT_FILE (created, mapped shared), so a benchmark reads them
** before and after a walk while the process runs. Without the setting the
** process runs as it would, uncounted.
*/
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

static uint64_t* counters; /* [0] allocations, [1] frees */

__attribute__((constructor)) static void qsAllocCountOpen(void) {
  const char* path = getenv("QS_ALLOC_COUNT_FILE");
  if (path == NULL || *path == '\0') return;
  int fd = open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return;
  if (ftruncate(fd, 4096) == 0) {
    void* p = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) counters = (uint64_t*)p;
  }
  close(fd);
}

static void qsCount(int which) {
  if (counters != NULL) __atomic_fetch_add(&counters[which], 1, __ATOMIC_RELAXED);
}

void* malloc(size_t size) {
  qsCount(0);
  return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
  qsCount(0);
  return __libc_calloc(n, size);
}

void* realloc(void* block, size_t size) {
  qsCount(0);
  return __libc_realloc(block, size);
}

void free(void* block) {
  if (block != NULL) qsCount(1);
  __libc_free(block);
}

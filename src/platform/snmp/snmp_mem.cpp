// The SNMP allocator. Every block is a plain malloc block, so the host and the
// library (each with its own copy of this code) can free each other's memory.
#include "platform/snmp/snmp_api.h"

#include <cstdlib>
#include <cstring>

extern "C" LPVOID SnmpUtilMemAlloc(UINT bytes) {
  // A zero-byte request still yields a distinct block that free() accepts.
  // malloc and a clear rather than calloc: this C library serves small
  // blocks from its per-thread cache only through malloc (calloc always
  // takes the arena's slow path), and every answered binding takes several.
  // The empty asm keeps the compiler from folding the pair back into calloc.
  size_t size = bytes == 0 ? 1 : bytes;
  void* block = std::malloc(size);
  if (block == nullptr) return nullptr;
  __asm__ volatile("" : "+r"(block));
  std::memset(block, 0, size);
  return block;
}

extern "C" LPVOID SnmpUtilMemReAlloc(LPVOID block, UINT bytes) {
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

extern "C" void SnmpUtilMemFree(LPVOID block) { std::free(block); }

// The SNMP allocator. Every block is a plain malloc block, so the host and the
// library (each with its own copy of this code) can free each other's memory.
#include "platform/snmp/snmp_api.h"

#include <cstdlib>
#include <cstring>

extern "C" LPVOID SnmpUtilMemAlloc(UINT bytes) {
  // A zero-byte request still yields a distinct block that free() accepts.
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

extern "C" LPVOID SnmpUtilMemReAlloc(LPVOID block, UINT bytes) {
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

extern "C" void SnmpUtilMemFree(LPVOID block) { std::free(block); }

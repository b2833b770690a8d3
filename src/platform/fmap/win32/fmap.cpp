// The mapping calls the library names beside the system's (see fmap.h).
#include "platform/fmap/fmap.h"

extern "C" BOOL CloseFileMapping(HANDLE mapping) { return CloseHandle(mapping); }

extern "C" DWORD FileMappingSize(HANDLE mapping) {
  // The system tells a section's size only through a view of it.
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) return 0;
  MEMORY_BASIC_INFORMATION info;
  SIZE_T got = VirtualQuery(view, &info, sizeof info);
  UnmapViewOfFile(view);
  return got == sizeof info ? static_cast<DWORD>(info.RegionSize) : 0;
}

extern "C" DWORD FileMappingLastError(void) { return GetLastError(); }

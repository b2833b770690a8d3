// The server's shared-memory segment layer over named file mappings.
#include "oslib/nt_shm.h"

#include <cstdio>
#include <cstring>

#include "oslib/shm_layout.h"
#include "platform/fmap/fmap.h"
#include "platform/msgcat/msgcat.h"
#include "qssnmpapi/qstrace.h"

namespace {

// One entry of the mapping table: an open piece and its one view.
struct NtShmEntry {
  // A zero-filled slot would look taken by key 0, so -1 has to be written into each slot before
  // the table is searched.
  int key;  // -1 = free
  HANDLE handle;
  void* view;
  // Counts the ntShmAt calls that share the one view; 0 means opened but not mapped yet.
  int attaches;
  uint32_t size;
  bool created;  // made by this process, so always written by it
};

// One attached segment: its start, its size and the step of its pieces.
struct NtShmSegment {
  uint8_t* start;
  // The bytes really mapped, which can be fewer than the segment header states when its list of
  // piece keys ends early.
  uint32_t size;
  uint32_t pieceSize;
};

NtShmEntry ntShmTable[NT_SHM_TABLE_ENTRIES];
bool ntShmTableReady = false;
int ntShmWritable = 0;

// Filled from index 0 in chain order, so the slot at index 0 is the segment that holds the
// resident header.
NtShmSegment ntShmSegments[NT_SHM_MAX_SEGMENTS];
int ntShmSegmentsUsed = 0;
int ntShmAttaches = 0;
// Points into the view of the first segment, so it is valid only until ntShmDetachAll.
void* ntShmResident = nullptr;
NtShmFirstPieceHook ntShmHook = nullptr;

// A failed system step. Opening a piece that does not exist is what every
// poll of a stopped server does, so it is only worth a debug line.
void ntShmDiag(const char* operation, DWORD error, int line) {
  qsTrace(error == ERROR_FILE_NOT_FOUND ? LOG_DEBUG : LOG_MAJOR, "%s: w32ec=%d at %s:%d\n", operation,
          static_cast<int>(error), "nt_shm", line);
}

// A failure reported through the server's message catalogue.
void ntShmCatalogued(int number, int segment, int error) {
  char text[512];
  qsMsgFormat(text, sizeof text, number, "dd", segment, error);
  qsTraceLine(LOG_MAJOR, text);
}

int ntShmErrorFromWindows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return NT_SHM_ENOENT;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return NT_SHM_ENOMEM;
    case ERROR_ALREADY_EXISTS: return NT_SHM_EEXIST;
    case ERROR_ACCESS_DENIED: return NT_SHM_EACCES;
    default: return NT_SHM_EINVAL;
  }
}

// ntShmGet and ntShmDt call this first; the calls that only take an index test ntShmTableReady
// instead and refuse.
void ntShmInitTable() {
  if (ntShmTableReady) return;
  for (NtShmEntry& e : ntShmTable) e = NtShmEntry{-1, nullptr, nullptr, 0, 0, false};
  ntShmTableReady = true;
}

void ntShmFreeEntry(NtShmEntry& e) {
  if (e.handle != nullptr && !CloseFileMapping(e.handle)) ntShmDiag("CloseHandle(hdl)", FileMappingLastError(), __LINE__);
  e = NtShmEntry{-1, nullptr, nullptr, 0, 0, false};
}

// Drops a table entry that was opened but never got a view.
void ntShmForget(int id) {
  // The attaches test matters when ntShmGet found a piece that was mapped earlier and ntShmAt
  // refused a second address for it: that entry is still in use and must stay.
  if (id >= 0 && id < NT_SHM_TABLE_ENTRIES && ntShmTable[id].key != -1 && ntShmTable[id].attaches == 0)
    ntShmFreeEntry(ntShmTable[id]);
}

// Opens the piece with this key and maps it at address. Null with *error.
uint8_t* ntShmMapPiece(int key, uint8_t* address, int* error) {
  int id = ntShmGet(key, 0, error);
  if (id < 0) return nullptr;
  void* view = ntShmAt(id, address, error);
  if (view == nullptr) {
    ntShmForget(id);
    return nullptr;
  }
  return static_cast<uint8_t*>(view);
}

// Unmaps the pieces of a segment from start in steps of pieceSize over
// size bytes; stops at the first view that will not go.
void ntShmUnmapRange(uint8_t* start, uint32_t size, uint32_t pieceSize, int segment) {
  // pieceSize must not be 0, or the loop would not advance. The 64-bit offset keeps the sum from
  // wrapping for sizes near 4 GB.
  for (uint64_t off = 0; off < size; off += pieceSize) {
    int error = 0;
    if (ntShmDt(start + off, &error) != 0) {
      ntShmCatalogued(16540, segment, error);
      return;
    }
  }
}

// Returns 0 so that ntShmAttach can fail in one statement. A missing mapping is turned into error
// 0, which callers read as a server that is not running.
int ntShmFail(int* error, int value) {
  if (error != nullptr) *error = value == NT_SHM_ENOENT ? 0 : value;
  return 0;
}

}  // namespace

// Server 2, for example, starts at 0x52564801 + 2 * 65536 = 0x52584801, which leaves each server a
// range of 65536 keys.
extern "C" int ntShmFirstKey(int serverNumber) { return SHM_FIRST_KEY + serverNumber * SHM_SERVER_KEY_STEP; }

extern "C" void ntShmPieceName(int key, char* out, int outSize) { std::snprintf(out, outSize, "T%d", key); }

extern "C" void ntShmSetWriteAccess(int writable) { ntShmWritable = writable != 0; }

extern "C" int ntShmWriteAccess(void) { return ntShmWritable ? 1 : 0; }

extern "C" int ntShmGet(int key, uint32_t size, int* error) {
  int scratch = 0;
  if (error == nullptr) error = &scratch;
  ntShmInitTable();
  // The first free slot is only remembered here; the scan has to go on, since the key may sit in a
  // later slot and must not be entered twice.
  int freeSlot = -1;
  for (int i = 0; i < NT_SHM_TABLE_ENTRIES; ++i) {
    if (ntShmTable[i].key == key) return i;
    if (freeSlot < 0 && ntShmTable[i].key == -1) freeSlot = i;
  }
  if (freeSlot < 0) {
    ntShmDiag("SMList TABLE Out OF SPace", 0, __LINE__);
    *error = NT_SHM_ENOSPC;
    return -1;
  }
  // Enough for any int key: the T, up to 11 characters of number and the final NUL.
  char name[16];
  ntShmPieceName(key, name, sizeof name);
  HANDLE handle = nullptr;
  if (size > 0) {
    SECURITY_ATTRIBUTES sa = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, size, name);
    // CreateFileMapping succeeds on an existing name and hands back the old mapping, whose size
    // may differ. Only the last error tells the two cases apart, and the handle must be closed or
    // it would leak.
    if (handle != nullptr && FileMappingLastError() == ERROR_ALREADY_EXISTS) {
      CloseFileMapping(handle);
      ntShmDiag("CreateFIleMapping", ERROR_ALREADY_EXISTS, __LINE__);
      *error = NT_SHM_EEXIST;
      return -1;
    }
  } else {
    // Writing asks for reading too: a handle with the write right alone
    // cannot be mapped for reading on Windows.
    handle = OpenFileMappingA(ntShmWritable ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ, TRUE, name);
  }
  if (handle == nullptr) {
    DWORD w = FileMappingLastError();
    ntShmDiag("CreateFIleMapping", w, __LINE__);
    *error = ntShmErrorFromWindows(w);
    return -1;
  }
  // The entry starts without a view and with no attaches; ntShmAt fills both. The size is taken
  // from the mapping itself, because an opener passes 0.
  ntShmTable[freeSlot] = NtShmEntry{key, handle, nullptr, 0, FileMappingSize(handle), size > 0};
  *error = 0;
  return freeSlot;
}

extern "C" uint32_t ntShmPieceSize(int id) {
  if (!ntShmTableReady || id < 0 || id >= NT_SHM_TABLE_ENTRIES || ntShmTable[id].key == -1) return 0;
  return ntShmTable[id].size;
}

extern "C" void* ntShmAt(int id, void* address, int* error) {
  int scratch = 0;
  if (error == nullptr) error = &scratch;
  if (!ntShmTableReady || id < 0 || id >= NT_SHM_TABLE_ENTRIES || ntShmTable[id].key == -1) {
    *error = NT_SHM_EINVAL;
    return nullptr;
  }
  NtShmEntry& e = ntShmTable[id];
  if (e.view != nullptr) {  // one view per piece; asking again for the same place shares it
    if (address != nullptr && address != e.view) {
      *error = NT_SHM_EINVAL;
      return nullptr;
    }
    ++e.attaches;
    *error = 0;
    return e.view;
  }
  // The write mode is read again here, so it must not change between ntShmGet and ntShmAt: a
  // handle opened read-only cannot be mapped with all access.
  DWORD access = e.created || ntShmWritable ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ;
  // Offset and length 0 map the whole piece. A non-null address is a demand and not a hint: the
  // call fails when the view cannot go there.
  void* view = MapViewOfFileEx(e.handle, access, 0, 0, 0, address);
  if (view == nullptr) {
    DWORD w = FileMappingLastError();
    ntShmDiag("MapViewOfFileEx", w, __LINE__);
    *error = w == ERROR_NOT_ENOUGH_MEMORY ? NT_SHM_ENOMEM : NT_SHM_EINVAL;
    return nullptr;
  }
  e.view = view;
  e.attaches = 1;
  *error = 0;
  return view;
}

extern "C" int ntShmDt(const void* address, int* error) {
  int scratch = 0;
  if (error == nullptr) error = &scratch;
  ntShmInitTable();
  for (NtShmEntry& e : ntShmTable) {
    if (e.key == -1 || e.view != address) continue;
    // Only the last user really unmaps; earlier calls just lower the count and leave the view
    // valid for the others.
    if (--e.attaches > 0) {
      *error = 0;
      return 0;
    }
    if (!UnmapViewOfFile(e.view)) {
      ntShmDiag("UnmapViewOfFile", FileMappingLastError(), __LINE__);
      // The view is still there, so the count goes back to 1 and a later call can try again.
      e.attaches = 1;
      *error = NT_SHM_EINVAL;
      return -1;
    }
    ntShmFreeEntry(e);
    *error = 0;
    return 0;
  }
  ntShmDiag("UnmapViewOfFile", ERROR_INVALID_ADDRESS, __LINE__);
  *error = NT_SHM_EINVAL;
  return -1;
}

// Works in three steps: find the right address for the first piece, map the rest of the first
// segment by consecutive keys, then follow the chain of segment headers. A failure in any step
// undoes the mappings made so far.
extern "C" int ntShmAttach(uint32_t base, int firstKey, int* error) {
  int scratch = 0;
  if (error == nullptr) error = &scratch;
  // A repeated call does not raise the count, so a single ntShmDetachAll undoes any number of
  // attaches.
  if (ntShmAttaches > 0) {
    *error = 0;
    return 1;
  }
  // First piece, redirected at most once to the address its header names.
  uint32_t address = base;
  uint8_t* first = nullptr;
  // With base 0x0C000000 and a header naming 0x0D000000, the piece is unmapped and mapped again at
  // 0x0D000000. If the header then names a third address, the attach gives up with error 0, so the
  // loop cannot chase a changing header.
  for (int redirects = 0;; ++redirects) {
    int e = 0;
    first = ntShmMapPiece(firstKey, static_cast<uint8_t*>(qsShmPtr(address)), &e);
    if (first == nullptr) return ntShmFail(error, e);
    if (ntShmHook != nullptr) ntShmHook(firstKey, first);
    uint32_t wanted = qsShmU32(first, SEGHDR_MAP_ADDR);
    if (wanted == 0 || wanted == address) break;
    ntShmDt(first, &e);
    if (redirects == 1) return ntShmFail(error, 0);
    address = wanted;
  }
  // The headers must fit in what was mapped before they are believed.
  uint32_t mapped = ntShmPieceSize(ntShmGet(firstKey, 0, nullptr));
  uint32_t segmentSize = qsShmU32(first, SEGHDR_SIZE);
  // A segment of 0x00800000 bytes has 1024 pages, hence 32 bitmap words and an offset of 592 + 128
  // = 720. The first piece must then hold at least 720 + 224 = 944 bytes.
  uint32_t residentOffset = qsResidentHeaderOffset(segmentSize);
  uint8_t* resident = first + residentOffset;
  // The size test must come before the magic number is read, as the offset comes from the header
  // and could lie past the view. Address 0 is refused because the view then landed anywhere, and
  // the 32-bit addresses in the records would not hold.
  if (address == 0 || static_cast<uint64_t>(residentOffset) + RESHDR_BYTES > mapped ||
      qsShmU16(resident, RESHDR_MAGIC) != RESHDR_MAGIC_VALUE) {
    int e = 0;
    ntShmDt(first, &e);
    return ntShmFail(error, 0);
  }
  uint32_t pieceSize = qsShmU32(resident, RESHDR_PIECE_SIZE);
  if (pieceSize > segmentSize) pieceSize = segmentSize;
  // A step of 0 would keep the loop below from ever ending.
  if (pieceSize == 0) {
    int e = 0;
    ntShmDt(first, &e);
    return ntShmFail(error, 0);
  }
  int key = firstKey + 1;
  // A segment of 0x00800000 bytes in pieces of 0x00300000 needs two more pieces, at offsets
  // 0x00300000 and 0x00600000, with keys firstKey + 1 and firstKey + 2.
  for (uint64_t covered = pieceSize; covered < segmentSize; covered += pieceSize) {
    int e = 0;
    if (ntShmMapPiece(key++, first + covered, &e) == nullptr) {
      // The segment is not recorded yet, so ntShmDetachAll would not find these pieces; covered is
      // exactly what has been mapped.
      ntShmUnmapRange(first, static_cast<uint32_t>(covered), pieceSize, 1);
      return ntShmFail(error, e);
    }
  }
  // Recorded before the chain is followed, so that from here on ntShmDetachAll can undo the first
  // segment on failure.
  ntShmSegments[0] = NtShmSegment{first, segmentSize, pieceSize};
  ntShmSegmentsUsed = 1;
  ntShmAttaches = 1;
  ntShmResident = resident;

  // Further segments along the chain.
  int segments = qsShmI16(resident, RESHDR_SEGMENTS);
  uint8_t* previous = first;
  for (int s = 2; s <= segments; ++s) {
    uint32_t nextAddress = qsShmU32(previous, SEGHDR_NEXT_ADDR);
    int32_t nextKey = qsShmI32(previous, SEGHDR_NEXT_KEY);
    // previous does not move on here, so the remaining passes see the same end mark and the chain
    // simply ends, even if the resident header counts more segments.
    if (nextAddress == 0 || nextKey == SHM_NO_NEXT_KEY) continue;
    if (ntShmSegmentsUsed >= NT_SHM_MAX_SEGMENTS) {
      ntShmDiag("SMList[] is full", 0, __LINE__);
      ntShmDetachAll();
      return ntShmFail(error, NT_SHM_ENOMEM);
    }
    int e = 0;
    uint8_t* start = ntShmMapPiece(nextKey, static_cast<uint8_t*>(qsShmPtr(nextAddress)), &e);
    if (start == nullptr) {
      ntShmCatalogued(16530, s, e);
      ntShmDetachAll();
      return ntShmFail(error, e);
    }
    uint32_t segMapped = ntShmPieceSize(ntShmGet(nextKey, 0, nullptr));
    // A piece too small for a segment header gives size 0 and step 0 without being read, and the
    // step test below rejects it.
    uint32_t size = segMapped >= SEGHDR_BYTES ? qsShmU32(start, SEGHDR_SIZE) : 0;
    uint32_t step = segMapped >= SEGHDR_BYTES ? qsShmU32(start, SEGHDR_PIECE_SIZE) : 0;
    if (step > size) step = size;
    if (step == 0) {
      // This segment is not in ntShmSegments yet, so its piece is unmapped by hand before
      // ntShmDetachAll drops the recorded ones.
      ntShmDt(start, &e);
      ntShmCatalogued(16532, s, NT_SHM_EINVAL);
      ntShmDetachAll();
      return ntShmFail(error, NT_SHM_EINVAL);
    }
    uint64_t covered = step;
    for (uint32_t k = 0; k < SEGHDR_MAX_PIECE_KEYS && covered < size; ++k, covered += step) {
      int32_t pieceKey = qsShmI32(start, SEGHDR_PIECE_KEYS + 4 * k);
      // A negative key ends the list early; the segment is then kept with the pieces it has.
      if (pieceKey < 0) break;
      if (ntShmMapPiece(pieceKey, start + covered, &e) == nullptr) {
        ntShmCatalogued(16532, s, e);
        ntShmUnmapRange(start, static_cast<uint32_t>(covered), step, s);
        ntShmDetachAll();
        return ntShmFail(error, e);
      }
    }
    // With size 0x30000, step 0x10000 and one listed key, covered stops at 0x20000 and that is
    // recorded, so detaching does not try a piece that was never mapped. When covered passes size
    // because the last piece is short, size is recorded.
    ntShmSegments[ntShmSegmentsUsed++] = NtShmSegment{start, static_cast<uint32_t>(covered < size ? covered : size), step};
    previous = start;
  }
  *error = 0;
  return 1;
}

extern "C" void ntShmDetachAll(void) {
  for (int i = 0; i < ntShmSegmentsUsed; ++i)
    ntShmUnmapRange(ntShmSegments[i].start, ntShmSegments[i].size, ntShmSegments[i].pieceSize, i + 1);
  ntShmSegmentsUsed = 0;
  ntShmAttaches = 0;
  ntShmResident = nullptr;
}

extern "C" int ntShmAttachCount(void) { return ntShmAttaches; }
extern "C" void* ntShmResidentHeader(void) { return ntShmResident; }
extern "C" int ntShmSegmentCount(void) { return ntShmSegmentsUsed; }
extern "C" void* ntShmSegmentAddress(int index) {
  return index >= 0 && index < ntShmSegmentsUsed ? ntShmSegments[index].start : nullptr;
}
extern "C" void ntShmSetFirstPieceHook(NtShmFirstPieceHook hook) { ntShmHook = hook; }

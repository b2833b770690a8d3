// Comparison of file identities (see file.h), the same on every platform.
#include "platform/os/file.h"

extern "C" int qsSameFileVersion(const QsFileIdentity* a, const QsFileIdentity* b) {
  if (a == nullptr || b == nullptr) return 0;
  return a->device == b->device && a->inode == b->inode && a->size == b->size &&
                 a->modifiedSeconds == b->modifiedSeconds && a->modifiedNanoseconds == b->modifiedNanoseconds
             ? 1
             : 0;
}

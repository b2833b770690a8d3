// The two calls of our own beside the system's kernel objects (see kobj.h).
#include "platform/kobj/kobj.h"

extern "C" void qsSetTickOffset(DWORD) {}

extern "C" BOOL qsRemoveNamedObject(LPCSTR) { return FALSE; }

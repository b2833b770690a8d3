// The open getter call: its depth, and whether its first region is still to
// come.
#include "qssnmpapi/getter_call.h"

static int callDepth = 0;
static int callFresh = 0;

extern "C" void qsBeginGetterCall(void) {
  if (callDepth++ == 0) callFresh = 1;
}

extern "C" void qsEndGetterCall(void) {
  if (callDepth > 0) callDepth--;
}

extern "C" int qsGetterCallStartsAttempts(void) {
  if (callDepth != 0 && !callFresh) return 0;
  callFresh = 0;
  return 1;
}

extern "C" void qsResetGetterCall(void) {
  callDepth = 0;
  callFresh = 0;
}

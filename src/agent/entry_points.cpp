// The four functions the SNMP host calls: start-up with the first view and
// the trap event, the further views, one request at a time, and trap
// collection. Everything else of the agent is reached from here.
#include "agent/agent_state.h"
#include "agent/init_subagent.h"
#include "agent/request.h"
#include "agent/trap.h"
#include "platform/kobj/kobj.h"
#include "platform/snmp/snmp_api.h"
#include "qssnmpapi/qstrace.h"

namespace {

/* Hands out the view at the view counter (a shallow copy of static
** storage that nobody frees). FALSE once all views are out. */
BOOL handOutView(AsnObjectIdentifier* view) {
  if (viewCounter >= SUPPORTED_VIEW_COUNT) return FALSE;
  *view = supportedViews[viewCounter];
  ++viewCounter;
  return TRUE;
}

/* A failed start never sets up the log: what was written until now goes to
** standard error, where the service's operator sees it. */
void logInitFailure(void) {
  qsTrace(LOG_FATAL, "SnmpExtensionInit : Failed to Initialize.\n");
  qsTrace(LOG_FATAL, "Initialization of Veltrano Subagent Failed.\n");
  qsTraceReleaseHeld();
}

/* The name after every view the agent registers: endOfMibOid with its last
** sub-identifier raised by one. The binding's name is replaced only when
** the copy exists. */
bool setEndOfMibName(RFC1157VarBind* binding) {
  AsnObjectIdentifier past = {0, nullptr};
  if (!SnmpUtilOidCpy(&past, &endOfMibOid) || past.idLength == 0) {
    SnmpUtilOidFree(&past);
    return false;
  }
  past.ids[past.idLength - 1] += 1;
  SnmpUtilOidFree(&binding->name);
  binding->name = past;
  return true;
}

}  // namespace

extern "C" BOOL SnmpExtensionInit(DWORD timeZero, HANDLE* trapEventOut, AsnObjectIdentifier* firstView) {
  timeZeroReference = timeZero;
  trapEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  *trapEventOut = trapEvent;
  if (trapEvent == nullptr) {
    qsTrace(LOG_FATAL, "SnmpExtensionInit : CreateEvent failed.\n");
    logInitFailure();
    return FALSE;
  }
  handOutView(firstView);
  if (!InitSubagent()) {
    logInitFailure();
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL SnmpExtensionInitEx(AsnObjectIdentifier* nextView) {
  qsTrace(LOG_DEBUG, "Entered SnmpExtensionInitEx (API) ...\n");
  return handOutView(nextView);
}

extern "C" BOOL SnmpExtensionQuery(BYTE requestType, RFC1157VarBindList* bindings, AsnInteger32* errorStatus,
                                   AsnInteger32* errorIndex) {
  qsTrace(LOG_DEBUG, "Entering SnmpExtensionQuery (API)...\n");
  UINT count = (bindings != nullptr && bindings->list != nullptr) ? bindings->len : 0;
  for (UINT i = 0; i < count; ++i) {
    RFC1157VarBind* binding = &bindings->list[i];
    int status = ProcessPDURequest(binding, requestType);
    if (status == SNMP_ERRORSTATUS_NOSUCHNAME && requestType == SNMP_PDU_GETNEXT) {
      /* Past everything served: answer with a name after all views and
      ** leave the value as the request carried it. Without memory for the
      ** name, the binding is left alone and fails with genErr. */
      status = setEndOfMibName(binding) ? SNMP_ERRORSTATUS_NOERROR : SNMP_ERRORSTATUS_GENERR;
    }
    *errorStatus = status;
    if (status != SNMP_ERRORSTATUS_NOERROR) {
      *errorIndex = static_cast<AsnInteger32>(i + 1);
      break;
    }
  }
  qsTrace(LOG_DEBUG, "Leaving SnmpExtensionQuery (API)...\n");
  return TRUE;
}

extern "C" BOOL SnmpExtensionTrap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap,
                                  AsnInteger32* specificTrap, AsnTimeticks* timeStamp,
                                  RFC1157VarBindList* bindings) {
  qsTrace(LOG_DEBUG, "Entereing SnmpExtensionTrap (API)...\n");
  *timeStamp = static_cast<AsnTimeticks>(GetTickCount() - timeZeroReference);
  return ProcessTrap(enterprise, bindings, genericTrap, specificTrap) != 0 ? TRUE : FALSE;
}

/* Start-up work behind SnmpExtensionInit (agent configuration, client
** environment, the watcher thread): 1 on success, 0 on failure. */
#ifndef QS_AGENT_INIT_SUBAGENT_H
#define QS_AGENT_INIT_SUBAGENT_H

#ifdef __cplusplus
extern "C" {
#endif

int InitSubagent(void);

#ifdef __cplusplus
}
#endif

#endif

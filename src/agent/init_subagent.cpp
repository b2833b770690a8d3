// Start-up work behind SnmpExtensionInit. Filled in with the agent
// configuration; until then start-up succeeds without reading anything.
extern "C" int InitSubagent(void) { return 1; }

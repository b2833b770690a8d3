// The shared object's load-time entry: nothing of the agent starts here (the
// host calls SnmpExtensionInit for that), and nothing is torn down at unload.

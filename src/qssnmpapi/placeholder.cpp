// Keeps the monitoring interface library non-empty while it is brought up.

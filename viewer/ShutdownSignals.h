#pragma once
// A viewer told to end by SIGTERM (kill, the system going down), SIGINT (Ctrl+C) or SIGHUP (the
// session ending) ends its message loop from whatever loop is running, without the question of
// the close box, and then shuts down as after closing the window: settings, key marks and tracks
// saved, the class object revoked, its files removed. A second signal, of any of the three,
// ends it at once: what was not saved yet stays as stored before.

class IComWatch;

void EndOnShutdownSignals(IComWatch& watch);
// Back to the default actions; the watch no longer reports the signals.
void StopShutdownSignals(IComWatch& watch);

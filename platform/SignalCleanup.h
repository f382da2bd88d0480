#pragma once
// Named temporary files removed when the process is interrupted.
//
// A save that cannot hide its temporary file (no O_TMPFILE) registers the file's name while
// it exists. On SIGINT, SIGTERM or SIGHUP the handler removes every registered file, puts the
// signal's default action back and raises it again, so the parent still sees death by that
// signal. The handler only reads fixed slots and calls unlink, signal and raise, which are
// async-signal-safe. A SIGKILL cannot be caught; the unnamed temporary file covers it.

// Installs the handler for SIGINT, SIGTERM and SIGHUP. Programs call it once at start.
void InstallSignalCleanup();

// For a program that would rather finish what it has begun: from now on the first SIGINT or
// SIGTERM only writes `notice` (a string that lives on) to standard error and is recorded for
// StopSignal(); a second one, and SIGHUP, clean up and end the process as above.
void DeferFirstStopSignal(const char* notice);
// The signal that DeferFirstStopSignal recorded; 0 while none came.
int StopSignal();

// Registers `path` (absolute or relative to a working folder that stays); the slot to pass
// to UnregisterTemporary, or -1 when every slot is taken (the file then is not covered).
int RegisterTemporary(const char* path);
// Forgets the slot; -1 is ignored.
void UnregisterTemporary(int slot);

#pragma once
// The store of saved dialog geometry: a file of its own beside the program's settings (or in the
// run's temporary folder when there are none), never the toolkit's default configuration, whose
// file would collide with the program's data folder.

namespace platform {

// Points the toolkit's persistence manager at that store; once per run, before the first
// dialog registers itself.
void UseWindowGeometryStore();

// Writes what the store holds to its file.
void FlushWindowGeometryStore();

}  // namespace platform

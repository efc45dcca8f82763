// Internal: the profile store's writes of one turn of the message loop. The
// loop ends a turn before it takes or waits for the next message, and the
// store then writes each file's pending writes as one replacement.
#pragma once

namespace core {

void FlushProfileWrites();      // every file's pending writes, each as one replacement
void ResetProfileStore();       // pending writes dropped, the count back to 0 (tests)
int ProfileReplacementCount();  // whole-file replacements made since the reset

}  // namespace core

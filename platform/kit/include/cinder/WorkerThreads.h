#pragma once

namespace cinder {

// OpenCV runs its parallel loops (the texture upload's among them) on TBB's worker threads, which
// TBB otherwise leaves to end by themselves while the process exits, alongside exit's own handlers.
// Ends those threads and waits until they are gone; a later parallel loop starts new ones. Call it
// on the main thread, outside any parallel loop, once the work that used them is done. False when
// they could not all be ended (another thread still holds TBB).
bool joinWorkerThreads();

} // namespace cinder

// How the host program's heap is set up before anything large is made.
#pragma once

namespace sim {

// Big blocks (pictures, the event log's room, sound buffers) come from the heap and go back to it, not to
// the system, and the heap is asked for 2 MB pages where the system gives them: a snapshot reuses the
// last one's memory instead of mapping and faulting it anew page by page. Does nothing where the C library
// has no such settings. Call it first thing in main, once.
void prepare_process_memory();

}  // namespace sim

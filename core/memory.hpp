#pragma once
// Handing the heap's free pages back to the system after a large passing use (a save, a load),
// which the allocator would otherwise keep, resident, for the rest of the process's life.
//   core::return_free_memory();  // once the call's own buffers are gone
// Costs a walk over the allocator's free lists. Only glibc offers it; elsewhere it does nothing.
namespace zorvane::core {

void return_free_memory();

}  // namespace zorvane::core

#pragma once
// Ending the host program once its window has closed and its saves are done. A process that exits
// hands its memory back page by page before anyone sees it end: with a series loaded (gigabytes of
// decoded images) that takes about a second after the window has gone. Here a small helper shares
// the address space and stays until the process has ended, so the process ends at once and the
// system takes the memory back with the helper, after the user has moved on.

namespace app {

// Flushes the standard streams and ends the process with `code`, without running destructors or
// exit handlers: call it only when nothing is left to write (the window destroyed, its saves done).
[[noreturn]] void endProcessLeavingMemory(int code);

}  // namespace app

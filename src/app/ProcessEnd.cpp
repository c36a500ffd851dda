#include "app/ProcessEnd.h"

#include <cstdio>
#include <iostream>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace app {

namespace {

alignas(64) char helperStack[64 * 1024];
pid_t processId = 0;

// Runs in the helper, on its own stack, in the process's address space: it keeps no file open (a
// reader of the program's output sees the end when the process ends) and goes when the process does.
int holdAddressSpace(void*)
{
    if (syscall(SYS_close_range, 0u, ~0u, 0u) != 0)
        for (int fd = 0; fd < 4096; ++fd) close(fd);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != processId) return 0;   // the process ended before the signal was asked for
    for (;;) pause();
}

}  // namespace

void endProcessLeavingMemory(int code)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    processId = getpid();
    // Without a helper the process still ends, only as slowly as an ordinary exit.
    clone(holdAddressSpace, helperStack + sizeof helperStack, CLONE_VM, nullptr);
    _exit(code);
}

}  // namespace app

// A process named by a pidfd, which names the process itself and not its
// pid: a signal sent through it never reaches a stranger given the same pid
// once the process has gone, and it polls readable once the process has
// exited (a zombie included).  System calls only, no allocation: safe in a
// signal handler.
#pragma once

#include <csignal>
#include <sys/types.h>

namespace drevla {

// The pidfd of pid; -1 with errno (ESRCH: no such process) when it cannot
// be opened.  The caller closes it.
int open_pidfd(pid_t pid);

// sig without a value, as kill() sends it; 0, or -1 with errno.
int signal_pidfd(int pidfd, int sig);

// sig queued with value, as sigqueue() sends it (SI_QUEUE, this process's
// pid and uid), the whole sigval with its upper half; 0, or -1 with errno.
int queue_pidfd(int pidfd, int sig, sigval value);

// The process has exited, or there is no pidfd (-1).
bool pidfd_gone(int pidfd);

}  // namespace drevla

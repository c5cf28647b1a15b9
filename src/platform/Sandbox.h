#pragma once
// The wall a reading child stands behind (ChildProcess.h), set up in the child right after its
// fork and before any byte of untrusted input is looked at.
//
// A crash of a reader only costs its file because the reader runs in a process of its own. The
// wall makes that process hold when the input is made to take it over: what it can reach then is
// its pipe and, for a reader that opens the files a model names, files it may read.
//   - It keeps no file of the process it was forked from: a descriptor it inherited would let it
//     write where the program writes, and the lock of a level held by a child would outlive the
//     program that took it. Its standard streams are /dev/null.
//   - It dies with the process it was forked from (a parent-death signal), so no reader is left
//     running, or holding anything, once its program is gone.
//   - `no_new_privs`, then a seccomp filter that allows the calls reading needs and ends the
//     process at any other: no program is started, no socket made, no other process signalled or
//     traced, no file opened for writing (and, for a child that is given all it reads, none
//     opened at all), no thread or process made.
//   - Limits on open files, processes (none) and the size of a file it writes (none), beside the
//     limits of memory and processor time of its job.

#include <cstdint>
#include <sys/types.h>

#include "platform/ChildProcess.h"

namespace pondrel::sandbox {

// In a child just forked from `parent`: dies with it (or at once, when it is gone already),
// points its standard streams at /dev/null and closes every other file but `keep`, which it
// moves to the lowest number above them. The new number of `keep`, or -1 when it cannot be kept.
int leaveParentBehind(pid_t parent, int keep);

// The limits on open files (`openFiles`), processes and written file size.
void limitResources(unsigned openFiles);

// `no_new_privs` and the seccomp filter of `files`. False when the system refused either: the
// child must not run its work then.
bool enterFilter(ChildFiles files);

}  // namespace pondrel::sandbox

#pragma once
// The reading host: a small process that the desktop program forks at the very start of main,
// while it is still small, to fork the children of runJobInChild (ChildProcess.h) in its place.
//
// A fork costs in proportion to what the forking process maps: its page tables are copied, and
// every page that either process writes afterwards is copied once. The desktop program, once Qt
// and its windows are up, maps several times what pondrel-cli does, and an Import Directory forks
// once for every 3DS file; the host forks from the size the program had before any of that.
//
// The host and this process share a socket pair. For each job this process sends the job's
// function, its limits and its argument bytes, with the writing end of the output pipe attached
// (SCM_RIGHTS). The host forks a child, which applies the limits (its address space counted from
// the host's own size) and runs the job, writing into that pipe; the host closes its copy of the
// pipe, tells this process the child's pid at once, so that this process can kill the child at
// its deadline or when it sends too much, and then the child's wait status. The host reaps the
// child only once this process has the status, so that the pid cannot pass to another process
// while this process might still kill it. One job at a time: a job asked for while another runs
// is run by a fork of this process.
//
// The host keeps none of this process's later files (it is forked before they exist, and closes
// all but its socket), leaves every signal to its default action, never touches Qt and ends with
// _exit. It ends when its socket closes, as it does when this process ends, and with this process
// should that die first (PR_SET_PDEATHSIG); a child of the host dies with the host the same way.
// When the host has died or does not answer, jobs are run by forking this process, and nothing is
// said: only the time differs.

namespace pondrel {

// Starts the host for this process; true when one runs. To be called at the start of main, by the
// thread that runs main to its end, while the process is small and has no other thread.
bool startReadingHost();

// Ends the host and waits for it to end: jobs fork this process again.
void stopReadingHost();

}  // namespace pondrel

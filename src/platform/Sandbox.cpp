#include "platform/Sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace pondrel::sandbox {
namespace {

void setLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// The calls every reader makes: reading and writing the descriptors it has (its pipe, /dev/null,
// the files it opened), memory, time, its own signals and its end. Names the running system does
// not have are left out.
constexpr const char* kReaderCalls[] = {
    "read", "readv", "pread64", "preadv", "write", "writev", "close", "lseek", "fstat", "newfstatat", "statx",
    "fcntl", "mmap", "munmap", "mremap", "mprotect", "brk", "madvise", "futex", "exit", "exit_group",
    "rt_sigreturn", "rt_sigprocmask", "rt_sigaction", "sigaltstack", "restart_syscall", "getpid", "gettid",
    "getppid", "getuid", "geteuid", "getgid", "getegid", "getrandom", "clock_gettime", "clock_getres",
    "gettimeofday", "time", "nanosleep", "clock_nanosleep", "pause", "sched_yield", "sched_getaffinity",
    "set_robust_list", "rseq", "set_tid_address", "getrusage", "times", "uname", "sysinfo", "membarrier",
};

// A reader that opens the files a model names also looks at folders and names.
constexpr const char* kFileLookupCalls[] = {
    "getdents64", "getdents", "stat", "lstat", "readlink", "readlinkat", "access", "faccessat", "faccessat2",
    "getcwd",
};

// The open flags that would write, make or empty a file: an open with any of them ends the child.
constexpr std::uint64_t kWritingOpen = O_ACCMODE | O_CREAT | O_TRUNC;

bool allow(scmp_filter_ctx filter, const char* name)
{
    const int call = seccomp_syscall_resolve_name(name);
    return call == __NR_SCMP_ERROR || seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

// The rules that look at a call's arguments.
bool allowWithArguments(scmp_filter_ctx filter, ChildFiles files)
{
    const auto self = static_cast<scmp_datum_t>(getpid());
    // A signal to itself (raise, abort): tgkill and tkill name the process or the thread, which
    // is the process in a child that makes no threads.
    bool ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0 &&
              seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tkill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0;
    // Whether a stream is a terminal (the C library asks so of its standard streams).
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_EQ, TCGETS)) == 0;
    // Its own limits may be read, never set.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
    if (!ok || files == ChildFiles::None)
        return ok;
    ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, kWritingOpen, 0)) == 0;
    if (const int open = seccomp_syscall_resolve_name("open"); ok && open != __NR_SCMP_ERROR)
        ok = seccomp_rule_add(filter, SCMP_ACT_ALLOW, open, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kWritingOpen, 0)) == 0;
    return ok;
}

}  // namespace

int leaveParentBehind(pid_t parent, int keep)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);  // the parent died before the signal was asked for: nobody waits for this child
    // `keep` goes above the standard streams first: one of them may have been closed when the
    // program started, and `keep` may have taken its number.
    const int kept = fcntl(keep, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (kept < 0)
        return -1;
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return -1;
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        dup2(devNull, stream);
    if (kept > STDERR_FILENO + 1)
        close_range(STDERR_FILENO + 1, static_cast<unsigned>(kept) - 1, 0);
    close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
    return kept;
}

void limitResources(unsigned openFiles)
{
    setLimit(RLIMIT_NOFILE, openFiles);
    // No process or thread may be made (the filter refuses them too), and a write to a file that
    // some mistake left open fails at its first byte.
    setLimit(RLIMIT_NPROC, 0);
    setLimit(RLIMIT_FSIZE, 0);
}

bool enterFilter(ChildFiles files)
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    const scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr)
        return false;
    bool ok = true;
    for (const char* name : kReaderCalls)
        ok = ok && allow(filter, name);
    if (files == ChildFiles::ReadOnly)
        for (const char* name : kFileLookupCalls)
            ok = ok && allow(filter, name);
    ok = ok && allowWithArguments(filter, files) && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

}  // namespace pondrel::sandbox

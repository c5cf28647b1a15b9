#pragma once
// Running the programs as a user starts them: a virtual X display of their own (Xvfb) for the
// desktop program, and a child process with a chosen environment whose standard error goes to a
// file. Shared by the desktop test and the benchmark that sets the window beside pondrel-cli.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace pondrel::test {

// Xvfb on the first free display, which it writes to a pipe; stopped when this goes. Its screen
// has a common desktop's size, on which the messages window, a question and a view of the level
// stand side by side.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char number[32] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof number) {
            const ssize_t n = ::read(ready[0], number + got, sizeof number - 1 - got);
            if (n <= 0 || std::memchr(number, '\n', got + static_cast<std::size_t>(n)))
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(ready[0]);
        const std::string text(number);
        if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
            display_ = ":" + text.substr(0, text.find_first_not_of("0123456789"));
    }
    ~VirtualDisplay()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when Xvfb did not start.
    const std::string& name() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs `argv` with this process's environment, in which the "NAME=value" entries of `settings`
// take the place of those of the same name, standard output thrown away and standard error
// written to `errors`. The exit
// status, or -1 when the program could not start or did not end by itself.
inline int runProgram(const std::vector<std::string>& argv, std::vector<std::string> settings,
                      const std::filesystem::path& errors)
{
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::none_of(settings.begin(), settings.end(),
                         [&](const std::string& set) { return set.compare(0, name.size() + 1, name + "=") == 0; }))
            settings.push_back(entry);
    }
    std::vector<char*> env;
    for (std::string& entry : settings)
        env.push_back(entry.data());
    env.push_back(nullptr);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, args[0], &files, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&files);
    if (started != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pondrel::test

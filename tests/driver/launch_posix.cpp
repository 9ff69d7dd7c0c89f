// The launcher on POSIX systems: fork, then in the child the streams
// rearranged and execvpe. Everything the child needs is prepared before the
// fork, so the child only makes system calls.
#include "tests/driver/launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace launch {

const char* const null_device = "/dev/null";

namespace {

// The descriptor for one stream, opened before the fork: -1 for closed;
// owned tells whether the parent closes it again.
struct Prepared {
    int fd;
    bool owned;
};

Prepared prepare(const Stream& s, bool input)
{
    if (s.closed)
        return {-1, false};
    if (s.fd >= 0)
        return {s.fd, false};
    const int flags = input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    return {open(s.path.c_str(), flags | O_CLOEXEC, 0644), true};
}

bool has_name(const char* entry, const std::vector<Variable>& extra)
{
    for (const Variable& v : extra)
        if (std::strncmp(entry, v.name.c_str(), v.name.size()) == 0 && entry[v.name.size()] == '=')
            return true;
    return false;
}

} // namespace

Child start(const Command& command)
{
    if (command.argv.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& a : command.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> added;
    for (const Variable& v : command.environment)
        added.push_back(v.name + "=" + v.value);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (!has_name(*e, command.environment))
            envp.push_back(*e);
    for (std::string& a : added)
        envp.push_back(a.data());
    envp.push_back(nullptr);

    const Prepared streams[3] = {prepare(command.in, true), prepare(command.out, false),
                                 prepare(command.err, false)};
    const Stream* given[3] = {&command.in, &command.out, &command.err};
    bool ready = true;
    for (int i = 0; i < 3; ++i)
        ready = ready && (given[i]->closed || streams[i].fd >= 0);

    pid_t child = ready ? fork() : -1;
    if (child == 0) {
        // Descriptors first moved above 2, so that one stream's dup2 cannot
        // overwrite another's source.
        int high[3];
        for (int i = 0; i < 3; ++i)
            high[i] = streams[i].fd < 0 ? -1 : fcntl(streams[i].fd, F_DUPFD_CLOEXEC, 3);
        for (int i = 0; i < 3; ++i) {
            if (high[i] < 0)
                close(i);
            else if (dup2(high[i], i) < 0)
                _exit(127);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    for (const Prepared& p : streams)
        if (p.owned && p.fd >= 0)
            close(p.fd);
    return child;
}

int wait(Child child)
{
    int status = 0;
    pid_t got;
    do
        got = waitpid(static_cast<pid_t>(child), &status, 0);
    while (got == -1 && errno == EINTR);
    if (got != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace launch

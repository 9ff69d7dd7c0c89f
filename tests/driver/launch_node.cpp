// The launcher under node (WebAssembly): node's child_process.spawnSync
// starts the child, and returns only when it has ended, so start() runs the
// child to its end and wait() hands back the status it kept. The streams are
// node's own descriptors: a path that node opens, a descriptor of the
// caller's (the real one behind it, as the tests are linked with the real
// file system), or, for a closed stream, a shell that closes it and then
// becomes the program.
#include "tests/driver/launch.h"

#include <emscripten.h>

#include <vector>

namespace launch {

const char* const null_device = "/dev/null";

namespace {

// The request is built up in node, one piece at a time, then run.
EM_JS(void, request_begin, (), { Module.pelmoraLaunch = { argv: [], env: {}, streams: [] }; });

EM_JS(void, request_argument, (const char* word), { Module.pelmoraLaunch.argv.push(UTF8ToString(word)); });

EM_JS(void, request_variable, (const char* name, const char* value),
      { Module.pelmoraLaunch.env[UTF8ToString(name)] = UTF8ToString(value); });

EM_JS(void, request_stream, (const char* path, int fd, int closed),
      { Module.pelmoraLaunch.streams.push({ path: UTF8ToString(path), fd: fd, closed: closed != 0 }); });

// The child's exit status; -1 when a signal ended it; -2 when it could not
// be started (a stream that would not open, a program not found).
EM_JS(int, request_run, (), {
    const fs = require("fs");
    const request = Module.pelmoraLaunch;
    const opened = [];
    try {
        const stdio = request.streams.map((s, i) => {
            if (s.closed)
                return "ignore";
            if (s.fd >= 0)
                return FS.getStream(s.fd).nfd;
            const fd = fs.openSync(s.path, i == 0 ? "r" : "w");
            opened.push(fd);
            return fd;
        });
        let argv = request.argv;
        const closing = request.streams.map((s, i) => s.closed ? " " + i + "<&-" : "").join("");
        if (closing)
            argv = ["/bin/sh", "-c", "exec \"$@\"" + closing, "sh"].concat(argv);
        const result = require("child_process").spawnSync(argv[0], argv.slice(1), {
            stdio: stdio,
            env: Object.assign({}, process.env, request.env),
        });
        if (result.error)
            return -2;
        return result.status === null ? -1 : result.status;
    } catch (e) {
        return -2;
    } finally {
        opened.forEach((fd) => fs.closeSync(fd));
    }
});

// The statuses of the children run so far; a Child is an index here.
std::vector<int> statuses;

} // namespace

Child start(const Command& command)
{
    if (command.argv.empty())
        return -1;
    request_begin();
    for (const std::string& a : command.argv)
        request_argument(a.c_str());
    for (const Variable& v : command.environment)
        request_variable(v.name.c_str(), v.value.c_str());
    for (const Stream* s : {&command.in, &command.out, &command.err})
        request_stream(s->path.c_str(), s->fd, s->closed ? 1 : 0);
    const int status = request_run();
    if (status == -2)
        return -1;
    statuses.push_back(status);
    return static_cast<Child>(statuses.size() - 1);
}

int wait(Child child)
{
    if (child < 0 || static_cast<std::size_t>(child) >= statuses.size())
        return -1;
    return statuses[static_cast<std::size_t>(child)];
}

} // namespace launch

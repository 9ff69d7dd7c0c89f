// The launcher on Windows: CreateProcess with a command line quoted as the C
// runtime splits it, an environment block of the caller's own variables and
// the extra ones, and the three standard handles inherited.
#include "tests/driver/launch.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace launch {

const char* const null_device = "NUL";

namespace {

std::wstring wide(const std::string& s)
{
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// One argument as the C runtime reads it back: in quotes, a quote escaped
// by a backslash, and the backslashes before a quote (or the closing one)
// doubled.
void append_quoted(std::wstring& line, const std::wstring& arg)
{
    line += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(2 * slashes, L'\\');
    line += L'"';
}

bool same_name(const std::wstring& entry, const std::wstring& name)
{
    if (entry.size() <= name.size() || entry[name.size()] != L'=')
        return false;
    // Windows' variable names ignore case.
    return std::equal(name.begin(), name.end(), entry.begin(),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

// The caller's environment with the extra variables in place, as a block of
// NUL-terminated entries ended by an empty one.
std::wstring environment_block(const std::vector<Variable>& extra)
{
    std::wstring block;
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* e = own; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
        const std::wstring entry(e);
        const bool replaced = std::any_of(extra.begin(), extra.end(),
                                          [&](const Variable& v) { return same_name(entry, wide(v.name)); });
        if (!replaced)
            block.append(entry).push_back(L'\0');
    }
    if (own != nullptr)
        FreeEnvironmentStringsW(own);
    for (const Variable& v : extra)
        block.append(wide(v.name + "=" + v.value)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// An inheritable handle for one stream (closed: none), which the caller
// closes after the start; INVALID_HANDLE_VALUE when it could not be made.
HANDLE prepare(const Stream& s, bool input)
{
    if (s.closed)
        return nullptr;
    HANDLE source = INVALID_HANDLE_VALUE;
    if (s.fd >= 0)
        source = reinterpret_cast<HANDLE>(_get_osfhandle(s.fd));
    else
        source = CreateFileW(wide(s.path).c_str(), input ? GENERIC_READ : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    HANDLE inheritable = INVALID_HANDLE_VALUE;
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, source, self, &inheritable, 0, TRUE, DUPLICATE_SAME_ACCESS))
        inheritable = INVALID_HANDLE_VALUE;
    if (s.fd < 0)
        CloseHandle(source);
    return inheritable;
}

} // namespace

Child start(const Command& command)
{
    if (command.argv.empty())
        return -1;
    std::wstring line;
    for (const std::string& a : command.argv) {
        if (!line.empty())
            line += L' ';
        append_quoted(line, wide(a));
    }
    std::wstring block = environment_block(command.environment);

    const HANDLE handles[3] = {prepare(command.in, true), prepare(command.out, false),
                               prepare(command.err, false)};
    bool ready = true;
    for (HANDLE h : handles)
        ready = ready && h != INVALID_HANDLE_VALUE;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION process{};
    const bool started = ready && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                                 CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr,
                                                 &startup, &process);
    for (HANDLE h : handles)
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    if (!started)
        return -1;
    CloseHandle(process.hThread);
    return reinterpret_cast<Child>(process.hProcess);
}

int wait(Child child)
{
    const HANDLE process = reinterpret_cast<HANDLE>(child);
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ended ? int(code) : -1;
}

} // namespace launch

#include "tests/access/trace.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace access_count {
namespace {

// The active calls of the program's own functions: the canonical frame
// address of each, and the last instruction it ran.
struct Frame {
    std::size_t function;
    std::uint64_t cfa;
    std::uint64_t pc;
};

// One reading of a trace: what is known so far.
struct Reader {
    const Program_Map& map;
    const std::vector<Symbol>& functions;
    // Every local once, with its function's list of them.
    std::vector<std::vector<std::size_t>> function_locals;
    std::vector<Local> locals;
    std::unordered_map<std::uint64_t, std::optional<Cfa_Rule>> rules; // by pc

    // Raw counts by (function, object, offset, size, write) and (function,
    // local, offset, size, write); turned into names at the end.
    std::unordered_map<std::uint64_t, long long> raw;
    std::unordered_map<std::uint64_t, long long> raw_locals;
    std::vector<Counts> stack;
    Trace result;

    std::vector<Frame> frames;
    // The last instruction: where it ends, its function, its one store.
    std::uint64_t last_end = 0;
    const Symbol* last_function = nullptr;
    int last_accesses = 0;
    std::uint64_t last_store = 0;
    int last_store_bytes = 0;
    const Symbol* current = nullptr; // the function of the last instruction
    std::size_t current_index = 0;

    explicit Reader(const Program_Map& m) : map(m), functions(m.symbols.functions), stack(functions.size())
    {
        function_locals.resize(functions.size());
        for (std::size_t f = 0; f < functions.size(); ++f)
            if (const auto it = map.locals.find(functions[f].start); it != map.locals.end())
                for (const Local& l : it->second) {
                    function_locals[f].push_back(locals.size());
                    locals.push_back(l);
                }
    }
};

// Where a local of the call `frame` lives.
std::optional<std::uint64_t> slot(Reader& r, const Frame& frame, const Local& local)
{
    if (local.base_register < 0)
        return frame.cfa + static_cast<std::uint64_t>(local.offset);
    auto it = r.rules.find(frame.pc);
    if (it == r.rules.end())
        it = r.rules.emplace(frame.pc, cfa_rule(r.map.frames, frame.pc)).first;
    if (!it->second || it->second->reg != local.base_register)
        return std::nullopt;
    return frame.cfa - static_cast<std::uint64_t>(it->second->offset) + static_cast<std::uint64_t>(local.offset);
}

// Valgrind's message line; lackey's count of instructions is one of them:
// "==22373==   guest instrs:  1,396,070".
void message(Reader& r, std::string_view line)
{
    constexpr std::string_view label = "guest instrs:";
    const auto at = line.find(label);
    if (at == std::string_view::npos)
        return;
    long long n = 0;
    bool digits = false;
    for (const char c : line.substr(at + label.size())) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            digits = true;
        } else if (c != ',' && c != ' ') {
            return;
        }
    }
    if (digits)
        r.result.lackey_instructions = n;
}

void instruction(Reader& r, std::uint64_t address, int bytes)
{
    ++r.result.instructions;
    if (r.current == nullptr || address < r.current->start || address >= r.current->end) {
        r.current = find(r.functions, address);
        r.current_index = r.current ? static_cast<std::size_t>(r.current - r.functions.data()) : 0;
    }
    if (r.current != nullptr && address == r.current->start) {
        // Entered by a call, whose one store was the return address just
        // below the new frame; or by a jump from the end of another
        // function, which hands on the frame it leaves.
        if (r.last_accesses == 1 && r.last_store_bytes == 8 && address != r.last_end)
            r.frames.push_back({r.current_index, r.last_store + 8, address});
        else if (r.last_function != r.current && !r.frames.empty())
            r.frames.back() = {r.current_index, r.frames.back().cfa, address};
    } else if (r.current != nullptr && (r.frames.empty() || r.frames.back().function != r.current_index)) {
        // Back in a caller: the calls above it have returned.
        for (std::size_t f = r.frames.size(); f-- > 0;)
            if (r.frames[f].function == r.current_index) {
                r.frames.resize(f + 1);
                break;
            }
    }
    if (r.current != nullptr && !r.frames.empty() && r.frames.back().function == r.current_index)
        r.frames.back().pc = address;
    r.last_end = address + static_cast<std::uint64_t>(bytes);
    r.last_function = r.current;
    r.last_accesses = 0;
}

void data_access(Reader& r, char kind, std::uint64_t address, int bytes)
{
    ++r.last_accesses;
    if (kind == 'S') {
        r.last_store = address;
        r.last_store_bytes = bytes;
    } else {
        r.last_store_bytes = 0;
    }
    const bool reads = kind != 'S';
    const bool writes = kind != 'L';
    const Symbol_Table& symbols = r.map.symbols;
    if (address < symbols.image_start || address >= symbols.image_end) {
        if (r.current == nullptr)
            return;
        // A local of this call or of one of its callers'.
        for (std::size_t f = r.frames.size(); f-- > 0;)
            for (const std::size_t id : r.function_locals[r.frames[f].function]) {
                const std::optional<std::uint64_t> at = slot(r, r.frames[f], r.locals[id]);
                if (!at || address < *at || address >= *at + r.locals[id].size)
                    continue;
                const std::uint64_t key = (static_cast<std::uint64_t>(r.current_index) << 48) |
                                          (static_cast<std::uint64_t>(id) << 32) | ((address - *at) << 16) |
                                          (static_cast<std::uint64_t>(bytes) << 1);
                if (reads)
                    ++r.raw_locals[key];
                if (writes)
                    ++r.raw_locals[key | 1];
                return;
            }
        r.stack[r.current_index].reads += reads;
        r.stack[r.current_index].writes += writes;
        return;
    }
    const Symbol* object = find(symbols.objects, address);
    if (object == nullptr)
        return; // constants and other data of the image
    const std::uint64_t offset = address - object->start;
    if (r.current == nullptr) {
        // The C library's strcpy and strcmp move blocks, not statements.
        r.result.library_reads += reads;
        if (writes)
            for (int b = 0; b < bytes; ++b)
                r.result.library_written[object->name].insert(offset + static_cast<std::uint64_t>(b));
        return;
    }
    const std::uint64_t object_index = static_cast<std::uint64_t>(object - symbols.objects.data());
    const std::uint64_t key = (static_cast<std::uint64_t>(r.current_index) << 48) | (object_index << 40) |
                              (offset << 16) | (static_cast<std::uint64_t>(bytes) << 1);
    if (reads)
        ++r.raw[key];
    if (writes)
        ++r.raw[key | 1];
}

// A hexadecimal digit's value, or -1.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// One line, without its end. Anything that is not exactly an access, an
// instruction or valgrind's message is counted as unreadable, never passed
// over: a line lost would be an access not counted.
void line(Reader& r, const char* p, const char* end)
{
    ++r.result.lines;
    const std::string_view text(p, static_cast<std::size_t>(end - p));
    if (text.starts_with("==")) {
        message(r, text);
        return;
    }
    char kind = 0;
    if (text.size() >= 2 && text[0] == 'I' && text[1] == ' ')
        kind = 'I';
    else if (text.size() >= 3 && text[0] == ' ' && (text[1] == 'L' || text[1] == 'S' || text[1] == 'M') &&
             text[2] == ' ')
        kind = text[1];
    std::size_t i = kind == 'I' ? 1 : 2;
    while (kind != 0 && i < text.size() && text[i] == ' ')
        ++i;
    std::uint64_t address = 0;
    const std::size_t address_at = i;
    for (; i < text.size() && hex_digit(text[i]) >= 0; ++i)
        address = address * 16 + static_cast<std::uint64_t>(hex_digit(text[i]));
    const bool has_address = i > address_at && i - address_at <= 16;
    const bool has_comma = i < text.size() && text[i] == ',';
    int bytes = 0;
    const std::size_t bytes_at = ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - bytes_at < 6; ++i)
        bytes = bytes * 10 + (text[i] - '0');
    if (kind == 0 || !has_address || !has_comma || i == bytes_at || i != text.size()) {
        ++r.result.unreadable;
        return;
    }
    if (kind == 'I')
        instruction(r, address, bytes);
    else
        data_access(r, kind, address, bytes);
}

} // namespace

Trace count_trace(std::FILE* in, const Program_Map& map, Part_Name object_part, Part_Name local_part,
                  std::size_t chunk)
{
    Reader r(map);
    std::vector<char> buffer(chunk);
    std::string carry;
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
        const char* p = buffer.data();
        const char* end = p + got;
        if (!carry.empty()) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (nl == nullptr) {
                carry.append(p, end);
                continue;
            }
            carry.append(p, nl);
            line(r, carry.data(), carry.data() + carry.size());
            carry.clear();
            p = nl + 1;
        }
        for (const char* nl; (nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
             p = nl + 1)
            line(r, p, nl);
        carry.assign(p, end);
    }
    if (!carry.empty()) // a last line without its end
        line(r, carry.data(), carry.data() + carry.size());

    const std::vector<Symbol>& objects = map.symbols.objects;
    for (const auto& [key, n] : r.raw) {
        const std::string& function = r.functions[key >> 48].name;
        const Symbol& object = objects[(key >> 40) & 0xff];
        const int bytes = static_cast<int>((key >> 1) & 0x7fff);
        Counts& c = r.result.statics[{function, object_part(object.name, (key >> 16) & 0xffffff, bytes), bytes}];
        (key & 1 ? c.writes : c.reads) += n;
    }
    for (const auto& [key, n] : r.raw_locals) {
        const std::string& function = r.functions[key >> 48].name;
        const Local& local = r.locals[(key >> 32) & 0xffff];
        const int bytes = static_cast<int>((key >> 1) & 0x7fff);
        Counts& c = r.result.locals[{function, local_part(local.name, (key >> 16) & 0xffff, bytes), bytes}];
        (key & 1 ? c.writes : c.reads) += n;
    }
    for (std::size_t f = 0; f < r.functions.size(); ++f)
        if (r.stack[f].reads != 0 || r.stack[f].writes != 0) {
            r.result.stack[r.functions[f].name].reads += r.stack[f].reads;
            r.result.stack[r.functions[f].name].writes += r.stack[f].writes;
        }
    return r.result;
}

} // namespace access_count

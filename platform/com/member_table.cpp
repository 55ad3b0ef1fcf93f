/*
 * Handles the descriptive side of members and the check before a call. Parameter lists are parsed
 * from comma-separated text into Param entries, which formatParams and describeMember turn back
 * into readable lines and convertArguments uses as the target kinds for a caller's values.
 */
#include "platform/com/member_table.h"

#include <cctype>

namespace com {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

Param parseOne(std::string_view item)
{
    item = trim(item);
    size_t space = item.find(' ');
    // The first space separates name from kind; an item without one keeps its name and gets
    // Kind::Empty, which formatParams shows as "?".
    if (space == std::string_view::npos)
        return Param{std::string(item), Kind::Empty};
    return Param{std::string(item.substr(0, space)), kindFromName(trim(item.substr(space + 1)))};
}

} // namespace

std::vector<Param> parseParams(std::string_view text)
{
    std::vector<Param> params;
    text = trim(text);
    // A trailing comma adds no parameter, because nothing is left to parse, but an empty item in
    // the middle, as in "a,,b", gives one with an empty name.
    while (!text.empty()) {
        size_t comma = text.find(',');
        params.push_back(parseOne(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return params;
}

std::string formatParams(const std::vector<Param>& params)
{
    std::string out;
    for (const Param& p : params) {
        if (!out.empty())
            out += ", ";
        out += p.name;
        out += ' ';
        out += p.kind == Kind::Empty ? "?" : kindName(p.kind);
    }
    return out;
}

std::string describeMember(const MemberInfo& member)
{
    return std::to_string(member.id) + " " + member.name + "(" + formatParams(member.params) + ") -> " +
        kindName(member.result);
}

// Both add and find lower the name; lookup ignores case only as long as they do it alike.
void NameIndex::add(const std::string& name, DISPID id) { ids_.emplace(lower(name), id); }

DISPID NameIndex::find(std::string_view name) const
{
    auto it = ids_.find(lower(name));
    return it == ids_.end() ? DISPID_UNKNOWN : it->second;
}

HRESULT convertArguments(
    const std::vector<Param>& params, const Variant* args, unsigned count, Variant* out, unsigned* argError)
{
    // The count must match exactly, as there are no optional parameters. This failure leaves
    // argError untouched.
    if (count != params.size())
        return DISP_E_BADPARAMCOUNT;
    for (unsigned i = 0; i < count; ++i) {
        // out needs room for count values. Conversion stops at the first failure, with its
        // zero-based index in argError and the earlier results still in out.
        HRESULT hr = coerce(args[i], params[i].kind, out[i]);
        if (FAILED(hr)) {
            if (argError)
                *argError = i;
            return hr;
        }
    }
    return S_OK;
}

} // namespace com

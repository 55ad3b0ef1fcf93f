#pragma once
// The name table of a dispatch interface: each member's dispatch identifier, name, parameter
// names and kinds and result kind, as a type library holds them. Looks names up ignoring letter
// case and converts a call's arguments to the parameter kinds.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/com/variant.h"

namespace com {

struct Param {
    std::string name;
    Kind kind = Kind::Empty;
    bool operator==(const Param&) const = default;
};

// Parses "zoom R4, x R8&, name BSTR" (kinds as kindName spells them). An unknown kind or a
// missing name gives a parameter of kind Empty, which describeMember shows as "?".
std::vector<Param> parseParams(std::string_view text);
std::string formatParams(const std::vector<Param>& params);

struct MemberInfo {
    DISPID id = 0;
    std::string name;
    std::vector<Param> params;
    Kind result = Kind::Empty;
};

// One line: "<id> <name>(<params>) -> <result>".
std::string describeMember(const MemberInfo& member);

// Case-insensitive name lookup over a set of members.
class NameIndex {
public:
    void add(const std::string& name, DISPID id);
    // DISPID_UNKNOWN when the name is not there.
    DISPID find(std::string_view name) const;

private:
    std::unordered_map<std::string, DISPID> ids_; // keys in lower case
};

// Checks the argument count against the parameters and converts each argument to its
// parameter's kind into `out` (which must hold params.size() values). DISP_E_BADPARAMCOUNT for
// a wrong count; DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW with `argError` set to the argument's
// position for an argument that does not convert.
HRESULT convertArguments(
    const std::vector<Param>& params, const Variant* args, unsigned count, Variant* out, unsigned* argError);

} // namespace com

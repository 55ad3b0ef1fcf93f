#pragma once
// The control's dispatch map: 116 rows in a fixed order, the dispatch identifier of a method
// being its row number. Row 81 is reserved and answers "member not found". Each row names the
// method, its parameters and result kind, the context name its guard reports under, the value
// it answers after a fault, and its member body (empty while its subsystem is not built).
#include <string>
#include <vector>

#include "platform/com/member_binding.h"
#include "platform/com/member_table.h"

namespace terrakit {

class CTerrakitCtrl;

inline constexpr int kDispatchRows = 116;
inline constexpr com::DISPID kReservedDispid = 81;

struct DispatchMethod {
    com::MemberInfo info; // id, name, parameters, result
    bool reserved = false;
    bool hasGuard = false;
    std::string contextName; // "CTerrakitCtrl::m_SetZoom"; for unguarded rows the boundary's name
    double failure = -1;     // the I2, I4, R4 or R8 answer after a fault or an exception
    com::Binding<CTerrakitCtrl> body;
};

class DispatchMap {
public:
    DispatchMap();
    // nullptr for an identifier outside 1..116 and for the reserved row.
    const DispatchMethod* find(com::DISPID id) const;
    com::DISPID idOfName(std::string_view name) const;
    const std::vector<DispatchMethod>& methods() const { return methods_; }
    // Rows whose body's signature differs from the row's kinds (empty when all agree).
    std::vector<std::string> bindingMismatches() const;
    int boundCount() const;
    // One line per row, as describeMember prints it, followed by the context name or "none";
    // the reserved row reads "81 (reserved)".
    std::string dump() const;

private:
    std::vector<DispatchMethod> methods_;
    com::NameIndex names_;
};

const DispatchMap& dispatchMap();

// The failure answer of a row in the host's form (nothing for a row without result; the null
// string for a text result).
void putFailureValue(const DispatchMethod& method, com::Variant* result);

} // namespace terrakit

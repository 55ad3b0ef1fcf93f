#pragma once
// The receiver's waypoint symbols: 96 rows of name and symbol number, in the order the map's
// symbol sheet and the file writers index them. Names and numbers repeat; lookups take the
// first matching row.
#include <array>
#include <cstdint>
#include <string_view>

namespace terrakit {

struct SymbolRow {
    const char* name;
    int32_t number;
};

inline constexpr int kSymbolTableRows = 96;
extern const std::array<SymbolRow, kSymbolTableRows> GarminSymbolTable;

// The first row whose name equals name without regard to ASCII case; -1 when none does.
int symbolRow(std::string_view name);

} // namespace terrakit

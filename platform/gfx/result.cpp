/*
 * Turns a result code into text by a linear search of a small constant table, falling back to the
 * code in hexadecimal when no entry matches.
 */
#include "platform/gfx/result.h"

#include <cstdio>

namespace gfx {

std::string resultName(HResult result)
{
    struct Entry {
        HResult code;
        const char* name;
    };
    static constexpr Entry names[] = {
        {D3D_OK, "D3D_OK"},
        {S_FALSE, "S_FALSE"},
        {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
        {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
        {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
        {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
        {E_FAIL, "E_FAIL"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_NOTIMPL, "E_NOTIMPL"},
    };
    for (const Entry& e : names)
        if (e.code == result)
            return e.name;
    // The longest text is 16 characters of prefix, 8 digits and the terminator, 25 bytes, so it is
    // not cut short.
    char text[32];
    // Failure codes are negative as HResult; the cast prints their bit pattern, so -1 reads
    // 0xFFFFFFFF.
    std::snprintf(text, sizeof text, "Unknown error 0x%08X", static_cast<unsigned>(result));
    return text;
}

} // namespace gfx

#pragma once
// Result codes of the graphics device, with the values Direct3D 9 and D3DX 9 give them, which the
// engine's recovery paths test and its log lines ("DirectX Error [%s:%d]: %s\n") name.
#include <cstdint>
#include <string>

namespace gfx {

using HResult = int32_t;

constexpr HResult makeResult(uint32_t value) { return static_cast<HResult>(value); }

inline constexpr HResult D3D_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult D3DERR_WRONGTEXTUREFORMAT = makeResult(0x88760818);
inline constexpr HResult D3DERR_DRIVERINTERNALERROR = makeResult(0x88760827);
inline constexpr HResult D3DERR_NOTFOUND = makeResult(0x88760866);
inline constexpr HResult D3DERR_MOREDATA = makeResult(0x88760867);
inline constexpr HResult D3DERR_DEVICELOST = makeResult(0x88760868);
inline constexpr HResult D3DERR_DEVICENOTRESET = makeResult(0x88760869);
inline constexpr HResult D3DERR_NOTAVAILABLE = makeResult(0x8876086A);
inline constexpr HResult D3DERR_OUTOFVIDEOMEMORY = makeResult(0x8876017C);
inline constexpr HResult D3DERR_INVALIDDEVICE = makeResult(0x8876086B);
inline constexpr HResult D3DERR_INVALIDCALL = makeResult(0x8876086C);
inline constexpr HResult D3DXERR_INVALIDDATA = makeResult(0x88760B59);
inline constexpr HResult E_FAIL = makeResult(0x80004005);
inline constexpr HResult E_INVALIDARG = makeResult(0x80070057);
inline constexpr HResult E_OUTOFMEMORY = makeResult(0x8007000E);
inline constexpr HResult E_NOTIMPL = makeResult(0x80004001);

constexpr bool failed(HResult r) { return r < 0; }
constexpr bool succeeded(HResult r) { return r >= 0; }

// The symbolic name of a result ("D3DERR_DEVICELOST"); unknown codes read
// "Unknown error 0x%08X" so that a log line still identifies them.
std::string resultName(HResult result);

} // namespace gfx

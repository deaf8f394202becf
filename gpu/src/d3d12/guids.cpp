// The interface ids of Direct3D 12 and DXGI, which no import library carries: defined here once.

// clang-format off
#include <initguid.h>
#include "d3d12/api.hpp"
// clang-format on

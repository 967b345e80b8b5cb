// A level's fog colour, as its fields and the state that __init__ puts back hold it.
#pragma once

#include <cstdint>

// A packed fog colour 0xAARRGGBB (alpha 255); unset until the fog settings are first
// loaded.
struct FogColor {
    uint32_t argb;
    bool set;
};

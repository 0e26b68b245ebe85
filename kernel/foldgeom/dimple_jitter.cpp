// The dimple jitter generator: two 32-bit state words stepped by two
// congruences whose moduli keep every value far from overflow.

#include "kernel/foldgeom/dimple_jitter.h"

#include <cstdint>

namespace {

int32_t jitter_s1 = 0;
int32_t jitter_s2 = 0;

}  // namespace

float dimple_random(float scale)
{
    jitter_s1 = ((jitter_s2 + 3) * 10007 + 10009) % 10037;
    jitter_s2 = ((jitter_s1 + 3) * 10039 + 10061) % 10067;
    const float product = static_cast<float>(jitter_s1) * scale;
    return product / 10036.0f;
}

void dimple_random_reset()
{
    jitter_s1 = 0;
    jitter_s2 = 0;
}

void dimple_random_seed(int32_t first, int32_t second)
{
    // Kept inside the moduli so that the products of the next step stay far from overflow.
    jitter_s1 = first % 10037;
    jitter_s2 = second % 10067;
    if (jitter_s1 < 0) jitter_s1 += 10037;
    if (jitter_s2 < 0) jitter_s2 += 10067;
}

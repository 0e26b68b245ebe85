// The jitter of scattered dimples: a tiny generator with two process-wide
// state words, set back to 0 before every fold pass so that a rebuild of the
// same design scatters its dimples exactly as before.
#pragma once

#include <cstdint>

// The next value in 0 to scale (both ends reachable).
float dimple_random(float scale);
// Both state words back to 0.
void dimple_random_reset();
// Sets the two state words (a scatter seeds the first with its face's place).
void dimple_random_seed(int32_t first, int32_t second);

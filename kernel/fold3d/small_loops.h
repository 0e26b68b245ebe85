// Small loops of a loop list: loops too narrow or too thin for their size
// are dropped, as the region build and the face mesh cut-outs need.
#pragma once

struct zloop;

// Frees every loop narrower than min_size in x or in y, or whose |area| is
// below (width + height) × factor; the others keep their order.
void small_loops_drop_by(float min_size, float factor, zloop** loops);
// The drop of the region build, scaled by the loops themselves: with m the
// smaller of the largest |area| and 2.5 times the mean |area|, and
// b = min(0.05 x sqrt(m), 6), drops the loops narrower than 2b or whose
// |area| is below (width + height) x b.
void small_loops_drop(zloop** loops);

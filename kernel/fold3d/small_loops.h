// Small loops of a loop list: loops too narrow or too thin for their size
// are dropped, as the region build and the face mesh cut-outs need.
#pragma once

struct zloop;

// Frees every loop narrower than min_size in x or in y, or whose |area| is
// below (width + height) × factor; the others keep their order.
void small_loops_drop_by(float min_size, float factor, zloop** loops);

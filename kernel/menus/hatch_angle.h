// The hatch angle of the attribute commands: a direction in radians as the
// degrees 0 <= a < 180 in which hatch descriptions keep it.
#pragma once

// Degrees of the radians; negative values plus 180, values within 0.005 of
// 0 give 0, rounded to 0.01 (halves away from zero).
float hatch_angle_degrees(float radians);

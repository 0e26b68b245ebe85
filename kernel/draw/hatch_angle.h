// The angle of hatch lines and hatch markers: a direction in radians as the
// degrees on a 0.01 grid in which hatch descriptions keep and compare it.
#pragma once

// Degrees of the radians (divided by 0.01745329); a negative value gets 180
// added (only negatives fold, so -200 gives -20 and 270 stays), values within
// 0.005 of 0 give +0, and the result is the nearest multiple of 0.01, halves
// away from zero.
float angle_deg_round(float radians);
// True when the two angles in degrees, each negative one first raised by
// 360, differ by less than 0.001.
bool angles_equal_deg(float a, float b);

// Tube mechanisms of four corners: each corner, where three panels meet, is
// solved as a spherical problem from its two input angles (a quadratic for
// the apex direction), stepped towards a target apex angle, written back
// into the corner's folds and placed in 3D. Corners are solved in double
// precision: near right-angled inputs the discriminant cancels in f32.
#pragma once

struct zfolddesign;
struct zlinknode;
struct zmechanism;
struct zmechanismcorner;
struct zcoord3;

// The unsigned angle at b between b->a and b->c, in [0, pi].
float angle_at_vertex(const zcoord3* a, const zcoord3* b, const zcoord3* c);
// Solves the corner for the inputs alpha and beta; every result is finite.
void corner_solve(float alpha, float beta, zmechanismcorner* corner);
// Solves the corner and steps its inputs (at most 20 rounds) until its apex
// angle meets the target; right-angled inputs are solved once and kept.
void corner_solve_to(float alpha, float beta, float target, zmechanismcorner* corner);
// Every corner from its folds' angles, the results written back, the tube placed.
void tube_mechanism_solve(zfolddesign* design, zmechanism* mechanism);
// The folds of the list (the node and those behind it) that belong to a
// corner take the value; touched corners are solved again and the tube
// placed. 1 when any corner changed.
int tube_fold_set(zlinknode* list, zmechanism* mechanism, float value);
// The sixteen points from the corners and the corner folds placed on them; 1.
int tube_mechanism_place(zfolddesign* design, zmechanism* mechanism);

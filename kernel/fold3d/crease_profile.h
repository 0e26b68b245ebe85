// Crease profiles of a folded design's board: whether the board counts as
// corrugated, how far a fold line sits from the board edge, the five stations
// and width of the band a fold line gives a face mesh, the twelve-point cross
// sections of flat, preset, tear and board-edge creases, and joint lines cut
// at the profile stations.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zfold;
struct zfolddesign;
struct zface;

// The band a fold line gives a face: station offsets o[0] to o[4] measured
// from the fold line into the face, and the band width (the sixth station).
struct zcreaseprofile {
    float o[5];
    float w;
};

// A twelve-point cross-section of the board at a crease: p[0] to p[5] along
// one face (p[0] at the crease), p[6] to p[11] back along the other face,
// with one unit normal per point; x runs from the crease into the board
// (negative), y across the thickness.
struct zcreasesection {
    zcoord_tag p[12];
    zcoord_tag n[12];
};

// Sets *corrugated and returns true only for solid board thicker than 6.5,
// which the profile builders shape like corrugated board. A design that
// holds a 3D object is never corrugated; mediums, or a flute text with a
// caliper above 0.1, make the board corrugated.
bool board_is_corrugated(const zfolddesign* design, int32_t* corrugated);
// Offset of a fold line for the board: the half width of the flat crease.
float board_fold_offset(const zfolddesign* design);
// The profile of a fold line of the rule type (fold may be null; its preset
// shapes the band when it is above 1e-5 in size).
void crease_profile_offsets(const zfolddesign* design, int16_t type, const zfold* fold,
                            zcreaseprofile* out);
// Cross-section of a fold with a preset angle (radians).
void crease_profile_preset(const zfolddesign* design, float preset, int32_t corrugated,
                           zcreasesection* out);
// Replaces the list by five straight pieces of pointage 2 ending at the
// profile's stations scaled to the list's length, counted from its start, or
// with reverse from its end. An empty list, or a profile without a positive
// width, leaves the list as it is.
void line_split_by_profile(const zcreaseprofile* profile, int reverse, zitem** list);

// Cross-section of a bent crease at the bend angle (pi flat, negative
// mirrored) in board of the caliper. With a fold (other than a type-206
// closing fold, edge kind 5) and a design, the design's inner liner bulges
// out at the middle of the bend; without a fold the section is plain.
void crease_profile(const zfolddesign* design, const zfold* fold, float angle, float caliper,
                    zcreasesection* out);
// The cross-section of a perforated stretch of a fold that switches
// profiles: both skins pinched in towards the middle of the bend, the
// liner bulge of the design applied whatever the fold, normals from the
// points. Same arguments as crease_profile.
void crease_profile_alt(const zfolddesign* design, const zfold* fold, float angle, float caliper,
                        zcreasesection* out);
// Reflects a section in its x axis, each line in reverse order.
void crease_profile_mirror(zcreasesection* section);

// Shaping of the liner bulge a caller may hand the bulge shift: the
// selector it answers to, the bulge spread (used halved, a fraction of the
// caliper) and the factor of the sideways offset.
struct zcreasebulge {
    int32_t sel;
    float spread;
    float side;
};
// Selectors with which the bent sections ask for the bulge.
constexpr int32_t crease_bulge_plain = 205;
constexpr int32_t crease_bulge_alt = 3;
// Pushes the inner liner out at the middle of a bend of the angle (pi flat,
// -pi flat mirrored): the middle points of both lines move along the bend's
// bisector, most at a right angle and not at all flat or closed, the shift
// fading to nothing at the panel edges. With an argument the spread lessens
// the push and the side factor moves the middle across the bisector too, to
// one side or the other by the design's flute flag, the rule type (8 and 9
// swap) and whether sel is the argument's selector. Nothing without a design
// or a positive caliper.
void crease_profile_bulge(const zfolddesign* design, int32_t sel, const zcreasebulge* arg, int16_t type,
                          float caliper, float angle, zcreasesection* out);
// Pulls p[4] and p[7] onto the panel surfaces through p[5] and p[6] (across
// their normals), then to a distance from them of 0.01 when closer, else at
// most 0.02 x; a point within 0.005 of the panel edge goes onto it.
void crease_profile_edge_tidy(float x, zcreasesection* out);
// Cross-section of a tear line (rule types 108 and 109) bent to the angle
// in board of the thickness; the fold (or null) gives the curl's radius ratio.
void tear_profile(const zfolddesign* design, const zfold* fold, float angle, float thickness,
                  zcreasesection* out);
// The fixed cross-section of a solid board's cut edge beside a fold.
void board_edge_profile(const zfolddesign* design, zcreasesection* out);
// Width of the crease band of a fold line of the rule type on the design's board.
float crease_band_width(const zfolddesign* design, int16_t type);
// Clearance gap of a crease from the caliper: 3 % of it, kept between 0.08
// and 0.36.
float caliper_gap(float caliper);

// Cross-section of a fold bent to theta (pi flat; the sign gives the side)
// seen from the face, for a fold line of the rule type: the fold-model
// table interpolated at the deviation from flat and shaped by the fold's F
// and S values and the design's inner-liner depth; tear lines, thick solid
// board and folds of types 4 and 9, and preset folds take their own
// sections. The fold may be null. Points are in board units, x into the
// face, y across the thickness.
void crease_profile_bent(const zfolddesign* design, const zfold* fold, const zface* face, float theta,
                         int16_t type, zcreasesection* out);

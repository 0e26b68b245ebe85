// Crease bands of the folded view: the band of board on both sides of each
// crease chain of a face, split into narrow strips for shading the bend, and
// two small rules of the same face pass (the narrowest crease run along a
// face's folds, the test for an outline dense with perforations).
#pragma once

struct zitem;
struct zcontour;
struct zfolddesign;
struct zface;

// The band outlines of the crease chains, one contour per crease that gets a
// band. A crease shorter than its band allows is dropped (or cut back); with
// unclamped clear the band width is limited by the caliper gap. Up to a size
// of 10000 (6 per item and 18 per chain) each band is made of six offset
// lines whose five strips go to *strips (contours of the crease's type, kind
// 0, with value and value2 the offsets of the strip's two sides); above it,
// of the two outer lines only. *creases is freed and replaced by the chains
// that got a band, in order.
zcontour* crease_bands_build(zfolddesign* design, bool unclamped, zcontour** creases, zcontour** strips);
// The shortest run longer than 0.4 of fold or crease items along the band
// lines of the folds joining the face; 1.5 when none is shorter.
float face_crease_run_min(const zfolddesign* design, const zface* face);
// True when the chain holds more than 29 perforation items (types 103, 105).
bool items_many_perforations(const zitem* chain);

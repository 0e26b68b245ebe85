// Tidying of a design's dimensions for output drawings: number formats made
// fit for chains and overrides, the rounding unit of displayed values,
// overall dimensions given the sum of the chain they span, text sizes held
// between limits, duplicates hidden, texts moved off the design's lines and
// off each other, extension lines cut to a length.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zdimchain;
struct zdimitem;
struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zseldata;

// Number-format overrides an output imposes on every dimension.
struct zdimoverrides {
    uint8_t active;        // the overrides apply only when set
    int16_t unit_type;     // 0 the document's unit, odd inch, even millimetres
    char letter;           // F, Q, the grave accent, any other for D
    int16_t mm_decimals;
    int16_t inch_decimals;
    uint8_t lower;         // the lower-case form of the letter
    int16_t rounding;      // as a dimension's rounding
};

// Dimension settings of an output drawing.
struct zdimoutopts {
    float min_size;        // text size limits; 0 or below 0.005: no limit
    float max_size;
    bool arrange;          // move texts off the design and off each other
    bool ext_limit;        // cut extension lines to max_ext
    float max_ext;
};

// Inch unit, letter D with 2 and 3 decimals, lower-case flag clear, inactive.
void dim_style_defaults_init(zdimoverrides* ov);

// The unit a dimension's value is rounded to when shown: for inch values
// its rounding, else 20 or 16 for the sixteenths formats; otherwise 10 to the
// power of its decimals (0, no rounding, above 4 decimals).
int16_t dim_value_unit_divisor(const zdoc_tag* doc, const zdimitem* dim);
// The value as the dimension shows it, rounded to that unit.
float dim_value_rounded(const zdoc_tag* doc, const zdimitem* dim);
// Imposes the overrides' number formats, unit and rounding; the value is
// converted when the dimension's unit system differs from the overrides'.
void dim_format_override_apply(const zdoc_tag* doc, const zdimoverrides* ov, zdimitem* dim);

// ---- Chains

// What dims_chains_build hands back.
enum : int { DIM_CHAINS_OVERALL = 0, DIM_CHAINS_HORIZONTAL = 1, DIM_CHAINS_VERTICAL = 2 };

// The horizontal and vertical distance dimensions whose shown values can be
// summed, in ref's section (included sections and detail views skipped; with
// a box only dimensions whose box meets it). Mode DIM_CHAINS_OVERALL gives
// the overall dimensions of every chain, each with the sum of the chain's
// values and its text position mapped by xform (null: unmapped); the other
// two modes give the horizontal or the vertical records themselves. The
// records come from the chain pool; hand them back with dimchain_list_free
// (explode_cache.h).
zdimchain* dims_chains_build(const zitemref* ref, const zsize_tag* box, int mode, const ztransform_tag* xform,
                             const zdimoverrides* ov);
// Orders the records into chains: each chain starts at the smallest low end
// left and goes on with the shortest record that starts where it ends.
std::vector<std::vector<zdimchain*>> dim_chain_order(std::vector<zdimchain*> records);
// Every record outside the chain that spans records i..j of it exactly gets
// their summed value and is moved from *records to the result.
void dim_chain_match(const std::vector<zdimchain*>& chain, std::vector<zdimchain*>* records, zdimchain** result);
// Gives every overall distance dimension of the list the sum of the chain it
// spans and lays it out again.
void dims_chain_values_apply(zdoc_tag* doc, const zdimoverrides* ov, zitem* list);
// Width and height of the box from the horizontal and vertical dimensions
// that span it exactly, when the display format asks for it.
bool box_size_from_dims(zdoc_tag* doc, const zdimoverrides* ov, const zsize_tag* box, float* width, float* height);

// ---- Arrangement

// One distance dimension being arranged. The "0" fields are its state as
// first met (a stack shift makes its new state the first one).
struct zdimarrange {
    zdimitem* dim;
    zitemtree* leaf;       // its entry in the section's tree
    zcoord_tag pos0, m1_0, m2_0;
    zsize_tag tbox0;
    zcoord_tag pos, m1, m2;
    zcoord_tag e1, e2;     // extension points as first met
    zsize_tag tbox;        // text box
    zsize_tag whole;       // box of the whole dimension
    zcoord_tag u;          // unit direction from m1 to m2
    float length;
    zcoord_tag mdir;       // move direction
    float size;            // text size
    bool movable;
    int16_t postype;
    float l1, l2;          // end lengths
    zcoord_tag d1, d2;     // ends of the dimension line
    float stack_pos;
    int back, fwd;         // backward and forward tries
};

// The design's geometry a text must keep off, with an index by boxes.
class zdimgeom {
public:
    // Takes the items (lines, texts, beziers, arrows) over.
    explicit zdimgeom(zitem* items);
    ~zdimgeom();
    zdimgeom(const zdimgeom&) = delete;
    zdimgeom& operator=(const zdimgeom&) = delete;
    // Whether any item whose box comes within 0.005 of box meets it (a line or
    // bezier by its curve, any other item always).
    bool collides(const zsize_tag* box) const;
    // Whether a line longer than 0.1 lies along the extension line from m in
    // the direction dir (passes within 0.1 of m, parallel to dir).
    bool along(const zcoord_tag* m, const zcoord_tag* dir) const;
    // The farthest extent of the geometry along dir (-1e30 when empty).
    float reach(const zcoord_tag* dir) const;
    bool empty() const { return items_.empty(); }
    // Visits the items whose boxes come within 0.005 of box.
    template <typename F>
    void each_near(const zsize_tag* box, F visit) const;

private:
    void cells_of(const zsize_tag* box, int* x0, int* x1, int* y0, int* y1) const;
    std::vector<zitem*> items_;
    std::vector<zsize_tag> boxes_;
    std::vector<zcoord_tag> hull_;
    std::vector<std::vector<int>> cells_;
    mutable std::vector<unsigned> stamp_;
    mutable unsigned visit_ = 0;
    zsize_tag all_{};
    float cell_ = 1.0f;
    int nx_ = 0, ny_ = 0;
};

// Fills the record of a distance dimension (text measured in its font).
void dim_arrange_record(zdoc_tag* doc, zdimitem* dim, zitemtree* leaf, zdimarrange* r);
// Free extension lines, movability, move direction and tries of a record.
void dim_arrange_options(const zdimgeom* geom, zdimarrange* r);
// Whether record r moved by v along its move direction collides with the
// placed records or the geometry.
bool dim_position_collides(const zdimarrange* r, float v, const std::vector<const zdimarrange*>& placed,
                           const zdimgeom* geom);
// Moves the record to its first state moved by v along its move direction
// and lays the dimension out again.
void dim_arrange_move(zdoc_tag* doc, zdimarrange* r, float v);
// Tidies the dimensions of ref's section for an output drawing; returns the
// number of dimensions moved. filter (null: all) picks the items looked at.
int dims_arrange_for_output(const zitemref* ref, const zseldata* filter, const zdimoutopts* opts,
                            const zdimoverrides* ov);
// Cuts the dimension's extension lines to at most max_length (at least half
// its text size).
void dim_ext_lines_limit(zdimitem* dim, float max_length);
// Deletes the distance dimensions of type 99 from ref's section.
void dims_hidden_delete(const zitemref* ref);

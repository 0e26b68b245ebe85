// Nicks spread along a whole path: groups of nicks laid out evenly between
// the corners of a chain of lines and arcs, kept off sharp corners, small
// arcs and (on request) item joints, and never more than one line's pattern
// holds; and the writing of the result onto the items of the path.
#pragma once

#include <array>
#include <cstdint>

struct zitem;
struct zitemtree;
struct zdoc_tag;
struct zbridgework;

constexpr int nick_path_max = 1000;      // nick positions along one path
constexpr int nick_zone_max = 1000;      // forbidden zones of one path
constexpr int nick_item_limit = 119;     // nicks on one item that make a round fail

// Nicks spread along one path; filled by nick_path_distribute.
class znickpathdata {
public:
    virtual ~znickpathdata() = default;

    zitem* path = nullptr;       // the chain the nicks are spread on (not owned)
    float first_offset = 0;      // kept free at the start of an open path
    float end_offset = 0;        // kept free at the end of an open path
    float path_length = 0;
    float nick_width = 0;
    float nick_spacing = 0;      // centre distance of the nicks of a group
    float group_spacing = 0;     // wanted centre distance of the groups
    int32_t per_group = 0;
    int32_t groups = 0;          // groups laid out
    int32_t count = 0;           // valid positions
    int32_t reduced = 0;         // 1 when the per-item limit forced fewer groups
    std::array<float, nick_path_max> positions{};  // ascending distances from the path's start
};

// Sorted, disjoint forbidden stretches of a path.
struct zonelist {
    int32_t count = 0;
    std::array<float, nick_zone_max> start{};
    std::array<float, nick_zone_max> end{};
};

// Adds [s - margin, e + margin], merging it with every zone it overlaps
// (within 0.005); a new zone past the 1000th is dropped.
void zone_list_insert(float s, float e, float margin, zonelist* list);
// The forbidden zones of a path: small arcs (radius below radius_limit +
// 0.005) and sharp joints (turn over 8 degrees), each grown by the
// clearance. Empty for a clearance below 0.005. Returns the zone count.
int nick_corner_zones(const zitem* path, float clearance, float radius_limit, zonelist* list);
// Moves the group centre *q so that no nick of the group straddles the
// nearer joint of the item holding q; the nick that did ends with its edge on
// the joint.
void nick_group_clear_joint(const zitem* path, bool closed, int per_group, float width, float spacing,
                            float* q);
// Fills the record with nick groups spread along the path. groups_wanted
// below 1 lets the group spacing decide. Returns 1 when the per-item limit
// made it lay out fewer groups, else 0 (0 at once for an empty path).
int nick_path_distribute(zitem* path, float first_offset, float end_offset, float corner_clearance,
                         float corner_radius, int per_group, float width, bool clear_joints, float spacing,
                         float group_spacing, int groups_wanted, znickpathdata* record);
// Writes the record's nicks onto the items of the section (in line order),
// with the work record's common nick width and nick side; a nick across a
// joint goes on both items, at most 120 on one item. Items that had nicks
// and get none lose them; bridges stay.
void nick_path_apply(zdoc_tag* doc, zitemtree* section, const zbridgework* work, const znickpathdata* record);

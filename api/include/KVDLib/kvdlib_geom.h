// Geometry records that cross the library's interface: the point, the extent
// box, the 2D affine transform and the line/arc segment. The kernel uses the
// same definitions, so a host and the library share one layout.
#pragma once

// Point or vector of the plane, in drawing units (millimetres in the kernel).
struct zcoord_tag {
    float x;
    float y;
};

// Point or vector of 3D space (the folded model's coordinates).
struct zcoord3 {
    float x;
    float y;
    float z;
};

// Axis-parallel extent box. The empty box is (1e11, -1e11, 1e11, -1e11).
struct zsize_tag {
    float xmin;
    float xmax;
    float ymin;
    float ymax;
};

// 2D affine transform: (x, y) -> (a*x + b*y + tx, c*x + d*y + ty).
struct ztransform_tag {
    float tx;
    float ty;
    float a;
    float b;
    float c;
    float d;
};

// One straight line or circular arc. A negative radius marks a straight
// line (routines write -1); an arc has length = |sweep| * radius and a sweep
// that is positive counter-clockwise, +-2*pi for a full circle.
struct zgeomline_tag {
    float length;
    float radius;
    zcoord_tag start;
    zcoord_tag end;
    zcoord_tag centre;
    float sweep;
};

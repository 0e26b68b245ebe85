// The global state of path following (one run at a time).

#include "kernel/contour/path_state.h"

zpathstate_tag zpathstate{};

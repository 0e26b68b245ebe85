#!/usr/bin/env python3
# Answers the transform tests from scipy and numpy, one line per request:
#   "H ux uy uz theta"  -> the 9 entries (row by row) of the turn by theta - pi
#                          about the axis (scipy's Rotation.from_rotvec)
#   "D m00 m01 ... m22" -> the determinant of the 3x3 matrix (rows given) and the
#                          largest entry of |Q^T Q - I|
import sys

import numpy as np
from scipy.spatial.transform import Rotation

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == "H":
        ux, uy, uz, theta = (float(v) for v in f[1:5])
        u = np.array([ux, uy, uz])
        r = Rotation.from_rotvec(u * (theta - np.pi)).as_matrix()
        print(" ".join("%.9g" % v for v in r.flatten()))
    elif f[0] == "D":
        q = np.array([float(v) for v in f[1:10]]).reshape(3, 3)
        err = np.abs(q.T @ q - np.eye(3)).max()
        print("%.9g %.9g" % (np.linalg.det(q), err))
    else:
        print("?")

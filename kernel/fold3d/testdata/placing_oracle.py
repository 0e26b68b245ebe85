#!/usr/bin/env python3
# Answers the face-placing tests from numpy and scipy, one line per request:
#   "F m(12)"                  -> det of the rotation and the largest entry of
#                                 |R^T R - I| (m: X, Y, Z columns, then T)
#   "E a(12) b(12) x1 y1 x2 y2" -> the largest distance between the images of
#                                 the two flat points under frames a and b
#   "P a(12) x1 y1 x2 y2 theta" -> the frame (12 numbers) of a face turned from
#                                 frame a about the line from (x1, y1) to
#                                 (x2, y2) by theta - pi (scipy's from_rotvec)
import sys

import numpy as np
from scipy.spatial.transform import Rotation


def frame(v):
    r = np.array(v[0:9], dtype=float).reshape(3, 3).T
    t = np.array(v[9:12], dtype=float)
    return r, t


def image(r, t, x, y):
    return r @ np.array([x, y, 0.0]) + t


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    v = [float(x) for x in f[1:]]
    if f[0] == "F":
        r, _ = frame(v)
        print("%.9g %.9g" % (np.linalg.det(r), np.abs(r.T @ r - np.eye(3)).max()))
    elif f[0] == "E":
        ra, ta = frame(v[0:12])
        rb, tb = frame(v[12:24])
        x1, y1, x2, y2 = v[24:28]
        d = max(np.linalg.norm(image(ra, ta, x1, y1) - image(rb, tb, x1, y1)),
                np.linalg.norm(image(ra, ta, x2, y2) - image(rb, tb, x2, y2)))
        print("%.9g" % d)
    elif f[0] == "P":
        ra, ta = frame(v[0:12])
        x1, y1, x2, y2, theta = v[12:17]
        p1 = image(ra, ta, x1, y1)
        p2 = image(ra, ta, x2, y2)
        u = (p2 - p1) / np.linalg.norm(p2 - p1)
        rot = Rotation.from_rotvec(u * (theta - np.pi)).as_matrix()
        r = rot @ ra
        t = rot @ (ta - p1) + p1
        print(" ".join("%.9g" % x for x in list(r.T.flatten()) + list(t)))
    else:
        print("?")

#!/usr/bin/python3
# Oracle of the mechanism tests: reads four 3D points a line (a b c d, twelve
# numbers) and answers with the angle of the rotation about the axis from a to
# b that turns the half-plane through c onto the half-plane through d, checked
# by applying scipy's rotation to c's half-plane direction.
import math
import sys

import numpy as np
from scipy.spatial.transform import Rotation


def across(axis, p):
    v = p - axis * np.dot(p, axis)
    return v / np.linalg.norm(v)


for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    v = [float(x) for x in line.split()]
    a, b, c, d = (np.array(v[i:i + 3]) for i in range(0, 12, 3))
    axis = (b - a) / np.linalg.norm(b - a)
    u = across(axis, c - a)
    w = across(axis, d - a)
    theta = math.atan2(np.dot(np.cross(u, w), axis), np.dot(u, w))
    turned = Rotation.from_rotvec(axis * theta).apply(u)
    if np.linalg.norm(turned - w) > 1e-9:
        print("FAIL")
    else:
        print("%.12f" % theta)

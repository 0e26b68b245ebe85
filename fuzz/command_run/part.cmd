! The small design that the fixture places: a square with a crease across.
FROm 0 0 TO 30 0
TO 30 30
TO 0 30
TO 0 0
FROm 0 15 TO 30 15 TYPe 2

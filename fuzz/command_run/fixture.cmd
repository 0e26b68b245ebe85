! The design every input of fuzz_command_run starts from: a tuck-end carton
! blank (cut outline with rounded tuck flaps, creases between the panels,
! perforations across the dust flaps), a circle and a bezier, texts, a
! dimension, a group of two lines, bridges on the side cuts and a placed
! design (PART.KVD, made from part.cmd in the target's temporary folder,
! which is on the search list).
! One statement a line; the target runs them once at its start.
SET L=120
SET W=80
SET D=200
SET G=15
SET T=20
SET R=6
SET X1=G
SET X2=X1+L
SET X3=X2+W
SET X4=X3+L
SET X5=X4+W
FROm X1 0 TO X1 -W
TO X1+2 -W
TO X1+2 -W-T+R
RADius R TO X1+2+R -W-T
TO X2-2-R -W-T
RADius R TO X2-2 -W-T+R
TO X2-2 -W
TO X2 -W
TO X2 0
TO X2+3 -30
TO X3-15 -30
TO X3 0
TO X4 0
TO X4+15 -30
TO X5-3 -30
TO X5 0
TO X5 D
TO X5-3 D+30
TO X4+15 D+30
TO X4 D
TO X4 D+W
TO X4-2 D+W
TO X4-2 D+W+T-R
RADius R TO X4-2-R D+W+T
TO X3+2+R D+W+T
RADius R TO X3+2 D+W+T-R
TO X3+2 D+W
TO X3 D+W
TO X3 D
TO X3-15 D+30
TO X2+3 D+30
TO X2 D
TO X1 D
TO 0 D-10
TO 0 10
TO X1 0
FROm X1 0 TO X1 D TYPe 2
FROm X2 0 TO X2 D TYPe 2
FROm X3 0 TO X3 D TYPe 2
FROm X4 0 TO X4 D TYPe 2
FROm X1 0 TO X2 0 TYPe 2
FROm X1+2 -W TO X2-2 -W TYPe 2
FROm X2 0 TO X3 0 TYPe 2
FROm X4 0 TO X5 0 TYPe 2
FROm X2 D TO X3 D TYPe 2
FROm X3 D TO X4 D TYPe 2
FROm X3+2 D+W TO X4-2 D+W TYPe 2
FROm X4 D TO X5 D TYPe 2
FROm X2+3 -15 TO X3-15 -15 TYPe 3
FROm X4+15 D+15 TO X5-3 D+15 TYPe 3
CENter X1+L/2 D/2 RADius 12
BEZier FROm X3+20 D/2 CONTROL1 X3+40 D/2+30 CONTROL2 X4-40 D/2-30 TO X4-20 D/2
FROm X1+10 20 TO X1+50 20 TYPe 2
TO X1+50 40 TYPe 2
TEXt 'TUCK END' POSition X1+20 D-30 SIZe 5
TEXt 'GLUE' POSition 3 D/2 SIZe 3 ORIent 90
DIStance (:,38) (:,39)
GROUP (:,54)..(:,55) ITEMREF (:,90)
BRIdge (:,2) BRIdge 2 WIDth 3
BRIdge (:,18) BRIdge 3 WIDth 2
INClude 'PART.KVD' POSition X5+40 0

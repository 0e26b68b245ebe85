! A command file that fails half-way: the host reports the code and its
! text, and the document keeps what the lines before the failure made.
SET DONE=1
NOSUCHCOMMAND 2
SET DONE=2

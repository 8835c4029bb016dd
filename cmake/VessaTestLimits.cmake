# CTest's time limits. None of them is a time any test checks: each is a backstop that ends a test
# which hangs, so each lies far past the slowest run seen on a loaded machine (about ten times the
# test's time on an idle one) and still inside the 90 minutes a whole run may take. A case that
# waits for one of the program's own time-outs gives the program in the test a limit no load
# reaches instead; a limit here only stops what would never end.
#
# Every test without a limit of its own: a unit suite takes seconds, a lab case up to about six
# minutes (the lossy-line DNS rate case, forty diagnoses, five at a time, beside other tests).
# scripts/in-test-namespace.sh passes it to ctest.
set(VESSA_TEST_LIMIT_DEFAULT 1500)
# Vitest's own suite: a little over three minutes with the cores to itself; on two loaded cores it
# went past ten while its cases were still passing.
set(VESSA_TEST_LIMIT_VITEST 2700)
# One browser file: about a minute alone, over five with a full set of slots on a small machine.
set(VESSA_TEST_LIMIT_BROWSER_FILE 1200)
# A lab suite that drives Chromium: its lab, the sanitizer-built program and a browser file each
# (the update case packs, downloads and installs the program, then starts it again).
set(VESSA_TEST_LIMIT_BROWSER_LAB 2400)
# The package check builds the .deb and reads the whole program several times over: past twenty
# minutes on two loaded cores.
set(VESSA_TEST_LIMIT_PACKAGE 3000)

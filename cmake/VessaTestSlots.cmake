# CTest runs tests side by side in slots, two to a core (scripts/in-test-namespace.sh). A test's
# PROCESSORS is the slots it takes: a lab test mostly waits on its network and timers, so it takes
# one; so does a page's browser file (Chromium, and some the program): it waits on the page between
# bursts, and takes a third to half of a core (its processes' CPU time over its wall time, run six
# at a time). A unit suite, a fuzz target or the package check keeps a core busy, and so do the
# desktop tests, WebKit's processes and the program together. A lab suite that drives Chromium runs
# the program and its lab beside the browser and reads the timings the program measured: it takes
# a core, so that crowded cores do not slow what it measures. Vitest runs workers of its own on
# every core and takes two cores' slots.
set(VESSA_TEST_SLOTS_WAITING 1)
set(VESSA_TEST_SLOTS_CORE 2)
set(VESSA_TEST_SLOTS_BROWSER 1)
set(VESSA_TEST_SLOTS_BROWSER_LAB 2)
set(VESSA_TEST_SLOTS_WORKERS 4)

# CTest starts the tests of highest COST first (a later run in the same tree orders them by the
# times it measured instead). In a fresh tree every test would cost the same and start in the order
# it is defined; a test that takes more slots than are free is passed over until that many are free
# at once, which with hundreds of smaller tests queued in front happens only at the end: on a
# 2-core machine Vitest, which takes every slot there, started after the last fuzz target, and the
# desktop tests, one at a time, ran as a chain at the end. So the tests that take the whole machine
# or run one after another, and the longest, start first, while the slots are free; the many short
# ones fill the gaps behind them. The costs only order the tests.
set(VESSA_TEST_COST_WORKERS 400)
set(VESSA_TEST_COST_DESKTOP 300)
set(VESSA_TEST_COST_BROWSER_LAB 200)
set(VESSA_TEST_COST_PACKAGE 200)
set(VESSA_TEST_COST_BROWSER 100)

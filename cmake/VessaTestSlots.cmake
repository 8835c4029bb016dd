# CTest runs tests side by side, drawing on two pools of slots (scripts/in-test-namespace.sh writes
# the pools for the machine): "cores", about one to a processor, for what keeps one busy, and "waits"
# for what mostly waits on its network and timers. A test's RESOURCE_GROUPS says which pool it
# draws on and how many slots it takes. Kept apart, the waiting tests never hold back the busy ones:
# with one pool for both, a stretch of lab tests at the end of a fresh run filled every slot while
# the cores idled. A lab test takes one waiting slot. A page's browser file (Chromium, and some the
# program) waits on the page between bursts, and takes a third to half of a core (its processes'
# CPU time over its wall time, run six at a time): one core slot. A unit suite, a fuzz target or the
# package check keeps a core busy, and so do the desktop tests, WebKit's processes and the program
# together. A lab suite that drives Chromium runs the program and its lab beside the browser and
# reads the timings the program measured: it takes a core, so that crowded cores do not slow what
# it measures. Vitest runs workers of its own on every core and takes two cores' slots.
set(VESSA_TEST_SLOTS_WAITING "waits:1")
set(VESSA_TEST_SLOTS_CORE "cores:2")
set(VESSA_TEST_SLOTS_BROWSER "cores:1")
set(VESSA_TEST_SLOTS_BROWSER_LAB "cores:2")
set(VESSA_TEST_SLOTS_WORKERS "cores:4")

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

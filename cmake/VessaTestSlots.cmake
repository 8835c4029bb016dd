# CTest runs tests side by side in slots, two to a core (scripts/in-test-namespace.sh). A test's
# PROCESSORS is the slots it takes: a lab test mostly waits on its network and timers, so it takes
# one; a unit suite or a fuzz target keeps a core busy, and so, on average, does a test that
# drives a browser engine (Chromium against the program, WebKit in the desktop tests: about
# seven tenths of a core, waiting on the page between bursts). Vitest runs workers of its own on
# every core and takes two cores' slots.
set(VESSA_TEST_SLOTS_WAITING 1)
set(VESSA_TEST_SLOTS_CORE 2)
set(VESSA_TEST_SLOTS_BROWSER 2)
set(VESSA_TEST_SLOTS_WORKERS 4)

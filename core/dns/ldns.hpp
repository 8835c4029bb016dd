// ldns, included the one safe way: without <stdbool.h> first, its common.h defines `bool`, `true`
// and `false` as macros in C++ translation units, which breaks every header included after it.
#pragma once

#include <stdbool.h>  // NOLINT(modernize-deprecated-headers): sets __bool_true_false_are_defined

#include <ldns/ldns.h>

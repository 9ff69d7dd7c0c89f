// The model's values taken from MPFR numbers, for the model itself and for
// the tests that work in MPFR directly. Needs MPFR's header, which model.h
// does not.
#pragma once

#include <mpfr.h>

#include "tests/model/model.h"

namespace model {

// v exactly as a Wide, for any v of at most 64 significant bits (-0 keeps
// its sign); wider values are rounded to 64 bits first, to nearest.
Wide wide(mpfr_srcptr v);

} // namespace model

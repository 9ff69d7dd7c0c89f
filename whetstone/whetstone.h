// Whetstone: 300 passes over the single-precision Whetstone modules at loop
// scale 10, with the unit's own sine, cosine, arc tangent, square root,
// exponential and logarithm.
#pragma once

// One whole benchmark run.
void Whetstone();

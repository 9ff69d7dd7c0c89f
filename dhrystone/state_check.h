// Checks the state that a whole Dhrystone run leaves against the values it
// must leave, so that a build computing wrong values never reports a rate as
// if it were right.
#pragma once

#include <cstdint>
#include <string>

#include "dhrystone/dhrystone.h"

// Empty when the module state after drystone() (or after the given number of
// its passes) is right; otherwise one "name is value, expected value" for each
// item that differs, joined by "; ".
std::string check_dhrystone_state(std::int32_t passes = dhrystone_passes);

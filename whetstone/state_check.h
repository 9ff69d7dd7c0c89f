// Checks the state that a whole Whetstone run leaves against the values it
// must leave, bit for bit, so that a build computing wrong values never
// reports a rate as if it were right.
#pragma once

#include <string>

// Empty when the unit's state after Whetstone() is right; otherwise one
// "name is value, expected value" for each item that differs, joined by "; ".
std::string check_whetstone_state();

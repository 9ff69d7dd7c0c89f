// Checks the state that a whole Dhrystone run leaves against the values it
// must leave, so that a build computing wrong values never reports a rate as
// if it were right.
#pragma once

#include <cstdint>
#include <string>

#include "dhrystone/dhrystone.h"

// Empty when the module state after drystone() (or after the given number of
// its passes) is right; otherwise one "name is value, expected value" for each
// item that differs, joined by "; ". Every cell of both arrays is an item:
// those the run changes must hold their values, all others the zero of
// program start.
std::string check_dhrystone_state(std::int32_t passes = dhrystone_passes);

// What one record must hold: the fields of its first variant, Str_Comp with
// all its 31 bytes (the NUL and what follows it included), and the record
// that Ptr_Comp must point at, with the name a report gives it.
struct Record_Values {
    const volatile Rec_Type* ptr_comp;
    const char* ptr_comp_name;
    Enumeration discr;
    Enumeration enum_comp;
    One_Fifty int_comp;
    const char* str_comp; // 31 bytes
};

// Rec1 and Rec2 as every pass leaves them, as check_dhrystone_state expects
// them.
extern const Record_Values rec1_after_a_pass;
extern const Record_Values rec2_after_a_pass;

// Empty when the record holds the values; otherwise, as check_dhrystone_state
// reports its records, "name.Field is value, expected value" for each field
// that differs, joined by "; ".
std::string check_record(const std::string& name, const Rec_Type& record, const Record_Values& expected);

// Dhrystone: 300000 passes of an integer, character, string and record
// statement mix. The run entry is drystone(); the types, module state and
// operations are visible so that the rest of the program (and the tests) can
// inspect what a run leaves behind.
#pragma once

#include <cstdint>

// The original machine's int is 16-bit and wraps; C++20 defines the
// wrap-around of a narrowing conversion, so storing into these types wraps
// exactly the same way.
enum Enumeration : std::int16_t { Ident_1, Ident_2, Ident_3, Ident_4, Ident_5 };
using Boolean = std::int16_t;
using Capital_Letter = std::int8_t;
using One_Thirty = std::int16_t;
using One_Fifty = std::int16_t;
using Str_30 = char[31];

struct record;
// Every record access in the benchmark goes through this pointer type, so each
// field read and store is a volatile access.
using Rec_Pointer = volatile record*;

struct record {
    Rec_Pointer Ptr_Comp;
    Enumeration Discr;
    union {
        struct {
            Enumeration Enum_Comp;
            One_Fifty Int_Comp;
            Str_30 Str_Comp;
        } var_1;
        struct {
            Enumeration E_Comp_2;
            Str_30 Str_2_Comp;
        } var_2;
        struct {
            Capital_Letter Ch_1_Comp;
            Capital_Letter Ch_2_Comp;
        } var_3;
    } variant;
};
using Rec_Type = record;

// Module state. Nothing ever reads the results of a run, so an optimiser
// could prove the whole run dead: every item is volatile (the records are
// reached only through volatile pointers), which makes each read and store an
// observable access that the language forbids removing, merging or hoisting.
// The records themselves are plain objects so that strcpy may fill Str_Comp.
extern Rec_Pointer volatile Ptr_Glob;
extern Rec_Pointer volatile Next_Ptr_Glob;
extern Rec_Type Rec1;
extern Rec_Type Rec2;
extern volatile std::int16_t Int_Glob;
extern volatile Boolean Bool_Glob;
extern volatile Capital_Letter Ch_1_Glob;
extern volatile Capital_Letter Ch_2_Glob;
extern volatile std::int16_t Arr_1_Glob[50];
extern volatile std::int16_t Arr_2_Glob[50][50];

Boolean Func_3(Enumeration Enum_Par_Val);
void Proc_6(Enumeration Enum_Val_Par, volatile Enumeration* Enum_Ref_Par);
void Proc_7(std::int16_t Int_1_Par_Val, std::int16_t Int_2_Par_Val, volatile std::int16_t* Int_Par_Ref);
void Proc_3(volatile Rec_Pointer* Ptr_Ref_Par);
void Proc_1(Rec_Pointer Ptr_Val_Par);
void Proc_2(volatile std::int16_t* Int_Par_Ref);
void Proc_4();
void Proc_5();
void Proc_8(volatile std::int16_t* Arr_1_Par_Ref, volatile std::int16_t (*Arr_2_Par_Ref)[50],
            std::int16_t Int_1_Par_Val, std::int16_t Int_2_Par_Val);
Enumeration Func_1(Capital_Letter Ch_1_Par_Val, Capital_Letter Ch_2_Par_Val);
Boolean Func_2(const char* Str_1_Par_Ref, const char* Str_2_Par_Ref);

// The number of passes in one run: the work that the Dhrystone rate counts.
inline constexpr std::int32_t dhrystone_passes = 300000;

// One whole benchmark run: set-up and dhrystone_passes passes.
void drystone();


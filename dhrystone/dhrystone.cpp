#include "dhrystone/dhrystone.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dhrystone/dhrystone_internal.h"
#include "port/port.h"

Rec_Pointer volatile Ptr_Glob;
Rec_Pointer volatile Next_Ptr_Glob;
Rec_Type Rec1;
Rec_Type Rec2;
volatile std::int16_t Int_Glob;
volatile Boolean Bool_Glob;
volatile Capital_Letter Ch_1_Glob;
volatile Capital_Letter Ch_2_Glob;
volatile std::int16_t Arr_1_Glob[50];
volatile std::int16_t Arr_2_Glob[50][50];

namespace {

// A machine word that may alias any object, as the compilers define it: the
// record is copied through it, one volatile load and store per word.
using Record_Word [[gnu::may_alias]] = std::uintptr_t;
static_assert(sizeof(Rec_Type) % sizeof(Record_Word) == 0 && alignof(Rec_Type) >= alignof(Record_Word));

// A whole-record copy: every field, the entire variant part included, as one
// block move of the record's words (six on a 64-bit machine). Part of its
// caller, as a structure assignment is, not a call of its own.
PELMORA_INLINE void Copy_Record(Rec_Pointer To, Rec_Pointer From)
{
    auto* to = reinterpret_cast<volatile Record_Word*>(To);
    auto* from = reinterpret_cast<const volatile Record_Word*>(From);
    for (std::size_t n = 0; n < sizeof(Rec_Type) / sizeof(Record_Word); ++n)
        to[n] = from[n];
}

} // namespace

PELMORA_NOINLINE Boolean Func_3(Enumeration Enum_Par_Val)
{
    volatile Enumeration Enum_Loc;

    Enum_Loc = Enum_Par_Val;
    if (Enum_Loc == Ident_3)
        return 1;
    return 0;
}

PELMORA_NOINLINE void Proc_6(Enumeration Enum_Val_Par, volatile Enumeration* Enum_Ref_Par)
{
    *Enum_Ref_Par = Enum_Val_Par;
    if (!Func_3(Enum_Val_Par))
        *Enum_Ref_Par = Ident_4;
    switch (Enum_Val_Par) {
    case Ident_1:
        *Enum_Ref_Par = Ident_1;
        break;
    case Ident_2:
        if (Int_Glob > 100)
            *Enum_Ref_Par = Ident_1;
        else
            *Enum_Ref_Par = Ident_4;
        break;
    case Ident_3:
        *Enum_Ref_Par = Ident_2;
        break;
    case Ident_4:
        break;
    case Ident_5:
        *Enum_Ref_Par = Ident_3;
        break;
    default:
        break;
    }
}

PELMORA_NOINLINE void Proc_7(std::int16_t Int_1_Par_Val, std::int16_t Int_2_Par_Val,
                             volatile std::int16_t* Int_Par_Ref)
{
    volatile std::int16_t Int_Loc;

    Int_Loc = Int_1_Par_Val + 2;
    *Int_Par_Ref = Int_2_Par_Val + Int_Loc;
}

PELMORA_NOINLINE void Proc_3(volatile Rec_Pointer* Ptr_Ref_Par)
{
    if (Ptr_Glob != nullptr)
        *Ptr_Ref_Par = Ptr_Glob->Ptr_Comp;
    Proc_7(10, Int_Glob, &Ptr_Glob->variant.var_1.Int_Comp);
}

PELMORA_NOINLINE void Proc_1(Rec_Pointer Ptr_Val_Par)
{
    Rec_Pointer volatile Next_Record = Ptr_Val_Par->Ptr_Comp;

    Copy_Record(Ptr_Val_Par->Ptr_Comp, Ptr_Glob);
    Ptr_Val_Par->variant.var_1.Int_Comp = 5;
    Next_Record->variant.var_1.Int_Comp = Ptr_Val_Par->variant.var_1.Int_Comp;
    Next_Record->Ptr_Comp = Ptr_Val_Par->Ptr_Comp;
    Proc_3(&Next_Record->Ptr_Comp);
    if (Next_Record->Discr == Ident_1) {
        Next_Record->variant.var_1.Int_Comp = 6;
        Proc_6(Ptr_Val_Par->variant.var_1.Enum_Comp, &Next_Record->variant.var_1.Enum_Comp);
        Next_Record->Ptr_Comp = Ptr_Glob->Ptr_Comp;
        Proc_7(Next_Record->variant.var_1.Int_Comp, 10, &Next_Record->variant.var_1.Int_Comp);
    } else {
        Copy_Record(Ptr_Val_Par, Ptr_Val_Par->Ptr_Comp);
    }
}

PELMORA_NOINLINE void Proc_2(volatile std::int16_t* Int_Par_Ref)
{
    volatile std::int16_t Int_Loc;
    volatile Enumeration Enum_Loc;

    // Only called with Ch_1_Glob == 'A', so the body sets Enum_Loc on its
    // first turn and the exit test never reads it unset.
    Int_Loc = *Int_Par_Ref + 10;
    do {
        if (Ch_1_Glob == 'A') {
            Int_Loc = Int_Loc - 1;
            *Int_Par_Ref = Int_Loc - Int_Glob;
            Enum_Loc = Ident_1;
        }
    } while (Enum_Loc != Ident_1);
}

PELMORA_NOINLINE void Proc_4()
{
    volatile Boolean Bool_Loc;

    Bool_Loc = Ch_1_Glob == 'A';
    Bool_Glob = Bool_Loc | Bool_Glob;
    Ch_2_Glob = 'B';
}

PELMORA_NOINLINE void Proc_5()
{
    Ch_1_Glob = 'A';
    Bool_Glob = 0;
}

PELMORA_NOINLINE void Proc_8(volatile std::int16_t* Arr_1_Par_Ref, volatile std::int16_t (*Arr_2_Par_Ref)[50],
                             std::int16_t Int_1_Par_Val, std::int16_t Int_2_Par_Val)
{
    volatile std::int16_t Int_Loc;
    volatile std::int16_t Int_Index;

    Int_Loc = Int_1_Par_Val + 5;
    Arr_1_Par_Ref[Int_Loc] = Int_2_Par_Val;
    Arr_1_Par_Ref[Int_Loc + 1] = Arr_1_Par_Ref[Int_Loc];
    Arr_1_Par_Ref[Int_Loc + 30] = Int_Loc;
    Int_Index = Int_Loc;
    while (Int_Index <= Int_Loc + 1) {
        Arr_2_Par_Ref[Int_Loc][Int_Index] = Int_Loc;
        Int_Index = Int_Index + 1;
    }
    Arr_2_Par_Ref[Int_Loc][Int_Loc - 1] = Arr_2_Par_Ref[Int_Loc][Int_Loc - 1] + 1;
    Arr_2_Par_Ref[Int_Loc + 20][Int_Loc] = Arr_1_Par_Ref[Int_Loc];
    Int_Glob = 5;
}

PELMORA_NOINLINE Enumeration Func_1(Capital_Letter Ch_1_Par_Val, Capital_Letter Ch_2_Par_Val)
{
    volatile Capital_Letter Ch_1_Loc;
    volatile Capital_Letter Ch_2_Loc;

    Ch_1_Loc = Ch_1_Par_Val;
    Ch_2_Loc = Ch_1_Loc;
    if (Ch_2_Loc != Ch_2_Par_Val)
        return Ident_1;
    Ch_1_Glob = Ch_1_Loc;
    return Ident_2;
}

PELMORA_NOINLINE Boolean Func_2(const char* Str_1_Par_Ref, const char* Str_2_Par_Ref)
{
    volatile std::int16_t Int_Loc;
    volatile Capital_Letter Ch_Loc;

    // The callers' strings differ at [2] and [3], so the first call of Func_1
    // returns Ident_1 and this loop makes one turn, setting Ch_Loc.
    Int_Loc = 2;
    while (Int_Loc <= 2) {
        if (Func_1(Str_1_Par_Ref[Int_Loc], Str_2_Par_Ref[Int_Loc + 1]) == Ident_1) {
            Ch_Loc = 'A';
            Int_Loc = Int_Loc + 1;
        }
    }
    if (Ch_Loc >= 'W' && Ch_Loc < 'Z')
        Int_Loc = 7;
    if (Ch_Loc == 'R')
        return 1;
    if (std::strcmp(Str_1_Par_Ref, Str_2_Par_Ref) > 0) {
        Int_Loc = Int_Loc + 7;
        Int_Glob = Int_Loc;
        return 1;
    }
    return 0;
}

namespace {

// The run's set-up before its first pass, part of drystone() as well.
PELMORA_INLINE void Set_Up(Pass_Locals& L)
{
    Next_Ptr_Glob = &Rec2;
    Ptr_Glob = &Rec1;
    Ptr_Glob->Ptr_Comp = Next_Ptr_Glob;
    Ptr_Glob->Discr = Ident_1;
    Ptr_Glob->variant.var_1.Enum_Comp = Ident_3;
    Ptr_Glob->variant.var_1.Int_Comp = 40;
    // Rec1 is a plain object, so writing it through a non-volatile pointer is sound.
    std::strcpy(const_cast<char*>(Ptr_Glob->variant.var_1.Str_Comp), "DHRYSTONE PROGRAM, SOME STRING");
    std::strcpy(L.Str_1_Loc, "DHRYSTONE PROGRAM, 1'ST STRING");
    Arr_2_Glob[8][7] = 10;
}

// One pass of the run, part of drystone() as in one long function.
PELMORA_INLINE void Pass(Pass_Locals& L)
{
    Proc_5();
    Proc_4();
    L.Int_1_Loc = 2;
    L.Int_2_Loc = 3;
    std::strcpy(L.Str_2_Loc, "DHRYSTONE PROGRAM, 2'ND STRING");
    L.Enum_Loc = Ident_2;
    Bool_Glob = Func_2(L.Str_1_Loc, L.Str_2_Loc) == 0 ? 1 : 0;
    while (L.Int_1_Loc < L.Int_2_Loc) {
        L.Int_3_Loc = 5 * L.Int_1_Loc - L.Int_2_Loc;
        Proc_7(L.Int_1_Loc, L.Int_2_Loc, &L.Int_3_Loc);
        L.Int_1_Loc = L.Int_1_Loc + 1;
    }
    Proc_8(Arr_1_Glob, Arr_2_Glob, L.Int_1_Loc, L.Int_3_Loc);
    Proc_1(Ptr_Glob);
    L.Ch_Index = 'A';
    while (L.Ch_Index <= Ch_2_Glob) {
        if (Func_1(L.Ch_Index, 'C') == L.Enum_Loc) {
            Proc_6(Ident_1, &L.Enum_Loc);
            std::strcpy(L.Str_2_Loc, "DHRYSTONE PROGRAM, 3'RD STRING");
            L.Int_2_Loc = L.Run_Index;
            Int_Glob = L.Run_Index;
        }
        L.Ch_Index = L.Ch_Index + 1;
    }
    L.Int_2_Loc = L.Int_2_Loc * L.Int_1_Loc;
    L.Int_1_Loc = L.Int_2_Loc / L.Int_3_Loc;
    L.Int_2_Loc = 7 * (L.Int_2_Loc - L.Int_3_Loc) - L.Int_1_Loc;
    Proc_2(&L.Int_1_Loc);
}

} // namespace

void Run_Set_Up(Pass_Locals& L)
{
    Set_Up(L);
}

void Run_Pass(Pass_Locals& L)
{
    Pass(L);
}

void drystone()
{
    volatile std::int32_t Number_Of_Runs;
    Pass_Locals L;

    Set_Up(L);
    Number_Of_Runs = dhrystone_passes;

    L.Run_Index = 1;
    while (L.Run_Index <= Number_Of_Runs) {
        Pass(L);
        L.Run_Index = L.Run_Index + 1;
    }
}

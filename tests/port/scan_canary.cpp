// What the arithmetic scan must find, for its own tests: never linked into
// anything. Each object holds one kind of operation, chosen by a definition,
// in one wider type:
//   PELMORA_CANARY_QUAD           IEEE binary128: __float128 on x86 and
//                                 POWER, long double where it is binary128
//                                 (runtime calls, or IBM Z's instructions);
//   PELMORA_CANARY_DOUBLE_DOUBLE  POWER's long double, IBM double-double;
//   PELMORA_CANARY_X87            long double on x86-64, which is x87.
// With no kind defined it is a program, which the build compiles to ask
// whether the target has the type.
#if defined(PELMORA_CANARY_X87)
typedef long double wide;
#elif defined(PELMORA_CANARY_DOUBLE_DOUBLE)
static_assert(__LDBL_MANT_DIG__ == 106, "long double is not IBM double-double");
typedef long double wide;
#elif defined(__x86_64__) || defined(__i386__) || defined(__powerpc64__)
__extension__ typedef __float128 wide;
#else
static_assert(__LDBL_MANT_DIG__ == 113, "no binary128 type on this target");
typedef long double wide;
#endif

#if defined(PELMORA_CANARY_ARITHMETIC)
wide canary(wide a, wide b)
{
    return a * b;
}
#elif defined(PELMORA_CANARY_COMPARISON)
bool canary(wide a, wide b)
{
    return a < b;
}
#elif defined(PELMORA_CANARY_WIDENING)
wide canary(double a)
{
    return a;
}
#elif defined(PELMORA_CANARY_NARROWING)
double canary(wide a)
{
    return static_cast<double>(a);
}
#elif defined(PELMORA_CANARY_TO_INTEGER)
int canary(wide a)
{
    return static_cast<int>(a);
}
#elif defined(PELMORA_CANARY_FROM_INTEGER)
wide canary(int a)
{
    return a;
}
#else
int main()
{
    return 0;
}
#endif

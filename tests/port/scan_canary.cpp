// What the arithmetic scan must find, for its own test: never linked into
// anything. PELMORA_CANARY_X87: long double on x86-64, which is x87.
// Otherwise (and when the build only asks whether this compiles) the
// target's quadruple or double-double type.
#if defined(PELMORA_CANARY_X87)
long double canary(long double a, long double b)
{
    return a * b;
}
#else
#if defined(__x86_64__) || defined(__i386__)
__extension__ typedef __float128 quad;
#else
static_assert(__LDBL_MANT_DIG__ > 64, "no type wider than x87's on this target");
typedef long double quad;
#endif
quad canary(quad a, quad b)
{
    return a * b;
}
#endif

#if !defined(PELMORA_CANARY_X87) && !defined(PELMORA_CANARY_QUAD)
// Compiled alone as a program when the build asks whether the target has a
// quadruple type.
int main()
{
    return 0;
}
#endif

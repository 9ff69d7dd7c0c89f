# Floating-point code rounds exactly where its statements say: no fused
# multiply-adds (one rounding where two are due) and no fast-math. Target
# options come after CMAKE_CXX_FLAGS, so a user's -ffast-math or -Ofast
# cannot change a bit; and at link time too, so that no start-up code flushes
# subnormals to zero. The program, its tests and the host-side reference
# model all take the flags from here.
function(pelmora_exact_fp target scope)
  target_compile_options(${target} ${scope} -fno-fast-math -ffp-contract=off)
  target_link_options(${target} ${scope} -fno-fast-math)
endfunction()

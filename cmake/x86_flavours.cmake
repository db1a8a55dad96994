# The 32-bit x86 instruction-set flavours, built alike for Linux (x86_32.cmake) and
# Windows (windows.cmake). Per tag: the executable, then its instruction-set flags.
#   corvane       any 32-bit x86 processor: no conditional moves, no MMX/SSE, x87 floating point
#   corvane_mmx   conditional moves and MMX, x87 floating point
#   corvane_sse2  SSE2, floating point in SSE2 registers
set(CORVANE_X86_FLAVOURS any mmx sse2)
set(CORVANE_FLAVOUR_any corvane -march=i586 -mfpmath=387)
set(CORVANE_FLAVOUR_mmx corvane_mmx -march=pentium2 -mmmx -mfpmath=387)
set(CORVANE_FLAVOUR_sse2 corvane_sse2 -march=pentium4 -msse2 -mfpmath=sse)

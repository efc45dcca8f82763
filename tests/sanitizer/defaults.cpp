// Sanitizer settings built into every executable of a sanitizer build (the
// tests, the program, the benchmarks), so they hold however it is started.
// The leak suppressions are those of tests/sanitizer/lsan.supp, one reason each;
// they name functions, so malloc stacks are unwound fully, also through the
// libraries that keep no frame pointers.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __lsan_default_suppressions() {
    return
#include "lsan_suppressions.inc"
        ;
}
}

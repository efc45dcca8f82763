// Sanitizer settings built into every test executable, so they hold however the
// tests are started. The suppressed leaks are caches that the font and graphics
// libraries keep for the life of the process.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libglib\n"
           "leak:libgobject\n"
           "leak:libcairo\n"
           "leak:libpixman\n"
           "leak:libfreetype\n"
           "leak:libgio\n"
           "leak:libgtk\n"
           "leak:libgdk\n";
}
}

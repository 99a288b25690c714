// Under LeakSanitizer: fontconfig keeps caches that Qt never frees at exit; they are
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

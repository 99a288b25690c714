// Under LeakSanitizer: a driver that unixODBC fails to load leaves glibc's dlerror text of
// the SQL worker thread behind when that thread ends; it is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dlerror_run\nleak:libodbc.so\n";
}

// A shared library that exports no module register function.
extern "C" int some_other_function(void)
{
    return 0;
}

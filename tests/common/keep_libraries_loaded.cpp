// Linked into every test program of a sanitizer build, and nowhere else: dlclose() leaves each
// library loaded. LeakSanitizer reports when the program exits, after Qt has unloaded its plugins
// and Mesa its renderer; a leak from a library that is no longer mapped shows as
// "<unknown module>", which no suppression can name. Kept loaded, the report names the library.
extern "C" int dlclose(void * /*handle*/)
{
    return 0;
}

// Linked into the programs of the sanitized build only (cmake/TalvoTargets.cmake).
//
// At exit LeakSanitizer looks for pointers to each block left in the memory of the libraries still
// loaded. A library closed before then takes the places where it kept its blocks with it: Mesa's
// software GL driver is closed with the last window's context, and the 112 bytes it keeps for its
// whole life are then reported as a leak from an "<unknown module>", which no suppression can name.
// In this build closing a library does nothing, so every library stays loaded to the end and only
// what nothing points to is reported. The program's own definition comes before the C library's for
// every library that closes one (the link exports it: -Wl,--export-dynamic-symbol=dlclose).

extern "C" int dlclose(void*) {
    return 0;
}

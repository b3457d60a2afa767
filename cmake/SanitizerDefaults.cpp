// Linked into every program of the sanitizer build (ONDRIX_SANITIZE), so a test run straight from
// a shell or from ctest starts with the same settings as the test script's. ASAN_OPTIONS from the
// environment is read after these and can still add to them or override them.
//
// intercept_tls_get_addr=0: to scan the thread-local blocks of run-time-loaded libraries, the
// leak checker records each block the first time a thread reaches it and guesses its extent. A
// block that starts 16 bytes into a page is taken for one with a header of an old C library in
// front of it; with the C library here the 16 bytes before it are the allocator's own chunk
// header, so the checker scans a made-up range and dies at exit ("Tracer caught signal 11") after
// the test passed. Where a block lands depends on the allocations made before it, for example on
// the length of the library paths a test opens, so the crash came and went with the checkout's
// folder. Without the interception no memory goes unscanned: these blocks are allocated by the
// dynamic loader, and the leak checker takes every allocation of the loader as a root (with its
// thread-local scan on, as by default), besides scanning each thread's static thread-local storage.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

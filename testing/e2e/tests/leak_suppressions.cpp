// LeakSanitizer's built-in suppressions for the scenario binary.
//
// Every scenario runs whole clients whose actor and connection threads use OpenSSL; now and then, at the
// process's exit, LeakSanitizer reports a few kilobytes that libcrypto allocated for a thread (its stack ends
// inside CRYPTO_zalloc, nothing of ours on it) while the scenarios' own assertions all passed. The
// allocations of our own code that go through OpenSSL are checked for leaks by the module tests (crypto,
// mls, native), which suppress nothing; only this binary names libcrypto's allocator here.
extern "C" const char* __lsan_default_suppressions() { return "leak:CRYPTO_zalloc\n"; }

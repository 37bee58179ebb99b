// Under AddressSanitizer and ThreadSanitizer a failed allocation gives a
// null pointer, as it does in a normal build, instead of ending the test
// program: the tests ask for images too large to exist and expect "none".
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

// Linked into every module's test program of the ThreadSanitizer flavour (VELNOR_TSAN): the reports that are
// not faults, suppressed by name, so that the program and ctest fail on any other.

extern "C" const char* __tsan_default_suppressions() {
  // Asio drops a shared executor's (and an executor function's) reference count with a release decrement
  // and, on the last one, an acquire fence before it destroys the object (ref_count_down). ThreadSanitizer
  // does not model a fence on its own, so it takes the destruction for one unordered with the other
  // threads' last uses.
  return "race:boost::asio::detail::ref_count_down\n";
}

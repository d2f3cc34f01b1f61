// Under ThreadSanitizer only: GCC 12's std::atomic<std::shared_ptr> unlocks its internal spin
// lock with a relaxed store after load(), so TSan sees the pointer read in load() and the write
// in a later store() as unordered. The values are published whole through that lock; the report
// is about the library's lock, not about our use of it.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:std::_Sp_atomic\n"; }
#endif

// Under the sanitizers only. fontconfig keeps its configuration for the life of the process, which
// LeakSanitizer reports at exit; fontconfig, GLib and Pango order their own threads' work in code
// that is not built with ThreadSanitizer, which therefore sees races that are none. Our own
// objects are released on every path (the renderer's tests run them).
// GCC says which sanitizer it builds with by macros; clang 14 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define SUPPRESS_FOR_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define SUPPRESS_FOR_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUPPRESS_FOR_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define SUPPRESS_FOR_TSAN 1
#endif
#endif
#if defined(SUPPRESS_FOR_ASAN)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#if defined(SUPPRESS_FOR_TSAN)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\n"
         "race:libharfbuzz.so\ncalled_from_lib:libfontconfig.so\ncalled_from_lib:libglib-2.0.so\n";
}
#endif

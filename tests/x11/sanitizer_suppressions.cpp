// Under the sanitizers only. fontconfig keeps its configuration for the life of the process, which
// LeakSanitizer reports at exit; fontconfig, GLib and Pango order their own threads' work in code
// that is not built with ThreadSanitizer, which therefore sees races that are none. Our own
// objects are released on every path (the renderer's tests run them).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libpango-1.0.so\nrace:libpangoft2-1.0.so\n"
         "race:libharfbuzz.so\ncalled_from_lib:libfontconfig.so\ncalled_from_lib:libglib-2.0.so\n";
}
#endif

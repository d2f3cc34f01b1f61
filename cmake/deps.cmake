# Third-party code, all from Debian packages. Header-only libraries are copied into the build
# tree so that the cross compiler never sees the host's /usr/include.
find_package(Threads REQUIRED)

set(MIRVANE_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/deps/include)
foreach(dir nlohmann stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup")
  endif()
  file(COPY /usr/include/${dir} DESTINATION ${MIRVANE_DEPS_INCLUDE})
endforeach()
add_library(mirvane_deps INTERFACE)
target_include_directories(mirvane_deps SYSTEM INTERFACE ${MIRVANE_DEPS_INCLUDE})

# GoogleTest from its packaged sources, so every preset (sanitizers, mingw) builds it with
# the same flags as our code.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(NOT WIN32)
  find_package(benchmark REQUIRED)
  if(MIRVANE_REFERENCE_PEERS)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
    find_package(ICU REQUIRED COMPONENTS uc)
  endif()
endif()

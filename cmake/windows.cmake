# The Windows build (cmake/mingw-w64-x86_64.cmake): the Qt-free layers, servocfg-cli and the
# unit tests that run there, and the windows when a Qt 6 for Windows is found. servosim, the
# benchmarks and the tests that need a pseudo-terminal are POSIX programs and stay out.
find_package(Qt6 QUIET COMPONENTS Core Gui Widgets Test Charts)

set(servo_windows_dirs text files ini modbus serial ui link device backup download app cli tests)
if(Qt6_FOUND)
    list(APPEND servo_windows_dirs monitor plot rtu_demo)
    # gmtime_r and localtime_r of the CSV exports, which mingw-w64 offers under this name.
    add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
    message(STATUS "Qt 6 for Windows found: building the windows too")
else()
    message(STATUS "No Qt 6 for Windows: servocfg and rtu_demo are left out")
endif()

# GoogleTest from source (Debian's googletest package), built with the project's compiler;
# it names its targets GTest::gtest and GTest::gtest_main itself.
set(SERVO_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${SERVO_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# talvo_keep_libraries_loaded(TARGET): in the sanitized build, libraries the program closes stay loaded
# until it ends, so the leak check at exit still sees the blocks they point to
# (scripts/sanitize/KeepLibrariesLoaded.cpp says why). Does nothing in other builds.
function(talvo_keep_libraries_loaded target)
    if(TALVO_SANITIZE)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/scripts/sanitize/KeepLibrariesLoaded.cpp)
        target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
    endif()
endfunction()

# talvo_add_test(NAME SOURCES files... [LIBS libs...] [LABELS labels...] [TIMEOUT s] [RESOURCE_LOCK locks...]
#                [DESKTOPS gnome sway...])
#
# A Qt Test executable in build/bin, registered with CTest. Tests labelled `desktop` share the test
# environment's X server and sound server, so they take the `desktop` resource lock and never overlap.
# With DESKTOPS the program runs once on each Wayland test desktop named, each in an environment of its
# own (`scripts/test-env --desktop NAME`), as the tests NAME_gnome, NAME_sway, …; they take the `wayland`
# lock, since each starts a compositor.
# Like app/, tests may reach the desktop's own ports (platform/linux); the library folders never do.
function(talvo_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;DESKTOPS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS} talvo_platform_linux)
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE TALVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                 TALVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    talvo_keep_libraries_loaded(${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    if(T_DESKTOPS)
        foreach(desktop IN LISTS T_DESKTOPS)
            add_test(NAME ${T_NAME}_${desktop}
                     COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-env --desktop ${desktop} $<TARGET_FILE:${T_NAME}>)
            set_tests_properties(${T_NAME}_${desktop} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                                 RESOURCE_LOCK "wayland;${T_RESOURCE_LOCK}")
        endforeach()
        return()
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set(locks ${T_RESOURCE_LOCK})
    if("desktop" IN_LIST T_LABELS)
        list(APPEND locks desktop)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    # Instrumented code runs a few times slower: CTest's limit, Qt Test's limit of a test function (five
    # minutes) and the waits the tests set on real time (fakes/Slowdown.h) grow by the same factor.
    if(TALVO_SANITIZE)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${TALVO_SANITIZE_SLOWDOWN}")
        math(EXPR function_ms "300000 * ${TALVO_SANITIZE_SLOWDOWN}")
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT_MODIFICATION
            "TALVO_TEST_SLOWDOWN=set:${TALVO_SANITIZE_SLOWDOWN};QTEST_FUNCTION_TIMEOUT=set:${function_ms}")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(locks)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
endfunction()

# talvo_add_benchmark(NAME SOURCES files... [LIBS libs...]): a Google Benchmark program in build/bin, which
# may reach the desktop's own ports like a test.
function(talvo_add_benchmark)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark ${B_LIBS} talvo_platform_linux)
    target_compile_definitions(${B_NAME} PRIVATE TALVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# talvo_add_folder_library(NAME): the one way a folder declares its library: a static library of every source
# file in the current folder (not its subfolders, and not a program's main.cpp). New files join it without
# editing this folder's CMakeLists.txt.
function(talvo_add_folder_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

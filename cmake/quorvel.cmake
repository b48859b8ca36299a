# Helpers shared by the subsystems' CMakeLists.

# Test code is built with -O1: GoogleTest's macros make -O3 compiles of a test
# file about twice as slow, for code whose speed nobody measures. The product's
# libraries the tests link keep the tree's own optimisation, so the tests run the
# code as it is built.
set(QUORVEL_TEST_CODE_OPTIONS -O1)

# quorvel_speed_units(source...): these sources get -O2 over the tree's -Os;
# each is one whose benchmark row was slower at -Os. -O3 measured no faster
# than -O2 on any row and costs about 33 KB more in each of the setup and the
# removal program.
function(quorvel_speed_units)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES COMPILE_OPTIONS -O2)
endfunction()

# quorvel_resource_inputs(rc): the icons and pictures a resource script names
# become inputs of its compile, which the build does not find by itself (a
# changed picture would otherwise leave the program with the old one). Names
# relative to the script's folder, or absolute.
function(quorvel_resource_inputs rc)
  get_filename_component(dir ${rc} DIRECTORY)
  file(STRINGS ${rc} lines REGEX "\"[^\"]+\\.(ico|bmp)\"")
  set(inputs)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+\\.(ico|bmp))\"" _ "${line}")
    get_filename_component(file "${CMAKE_MATCH_1}" ABSOLUTE BASE_DIR ${dir})
    list(APPEND inputs ${file})
  endforeach()
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${inputs}")
endfunction()

# quorvel_test(name [NO_TEST] SOURCES ... LIBS ...): one test program = one ctest
# entry, run under Wine by the toolchain's emulator (NO_TEST: the caller adds its
# entries). Test programs stay out of build/bin.
function(quorvel_test name)
  cmake_parse_arguments(T "NO_TEST" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${QUORVEL_TEST_CODE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quorvel_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_NO_TEST)
    add_test(NAME ${name} COMMAND ${name})
  endif()
endfunction()

# quorvel_bench(name SOURCES ... LIBS ...): a benchmark program for make bench.
function(quorvel_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} psapi cabinet)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(benchmarks ${name})
endfunction()

# quorvel_xptheme(target role): the application manifest of the setup and removal
# programs ("Setup GUI", "UnInstall GUI"): version 6 of the common controls,
# per-monitor DPI awareness, administrator rights (they write to and remove from
# Program Files; without a declared level Windows guesses from the file's name,
# and where that guess is off their writes would be virtualized) and the systems
# they were tested on. It names the build's own architecture: x86 for the shipped
# PE32 programs; the 64-bit test build would fail to start if it asked for the x86
# library.
function(quorvel_xptheme target role)
  quorvel_manifest(${target} xptheme XPTHEME ${role})
endfunction()

# quorvel_manifest(target template prefix role): resources/<template>.manifest.in,
# its <prefix>_ARCH and <prefix>_ROLE filled in, as the target's manifest resource.
function(quorvel_manifest target template prefix role)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(${prefix}_ARCH x86)
  else()
    set(${prefix}_ARCH amd64)
  endif()
  set(${prefix}_ROLE ${role})
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/resources/${template}.manifest.in ${manifest} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_${template}.rc)
  file(WRITE ${rc} "1 24 \"${manifest}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${rc})
endfunction()

# quorvel_dpiaware(target role): an application manifest that only declares
# per-monitor DPI awareness (system-aware where per-monitor is unknown). Nothing
# else: no execution level, so a standard user's writes beside the program stay
# virtualized; no supported systems, so version queries answer as before; and the
# common controls the program always had.
function(quorvel_dpiaware target role)
  quorvel_manifest(${target} dpiaware DPI ${role})
endfunction()

# quorvel_delay_load(target LIBS lib... DLLS name...): target loads the system
# libraries DLLS on its first call into each, not when it starts. The setup and
# removal programs run as administrator from folders others can write; a
# library loaded at start is looked for beside the program, and so are the
# libraries it needs in turn. Loaded later, after the program has limited the
# search to System32, they and what they need come from System32 only. The
# delay-load libraries carry the system libraries' own names in a folder that
# only target searches first; LIBS are the project's libraries target links,
# whose calls name the stubs to keep.
function(quorvel_delay_load target)
  cmake_parse_arguments(D "" "" "LIBS;DLLS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/delay)
  foreach(lib ${D_DLLS})
    set(out ${dir}/lib${lib}.a)
    if(NOT TARGET delay_${lib})
      string(TOUPPER ${lib} dll)
      add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/delay_import.sh ${QUORVEL_MINGW_TRIPLE}-nm
                ${QUORVEL_MINGW_TRIPLE}-dlltool /usr/${QUORVEL_MINGW_TRIPLE}/lib/lib${lib}.a
                ${dll}.dll ${out}
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delay_import.sh
        COMMENT "Delay-load library for ${dll}.dll"
        VERBATIM)
      add_custom_target(delay_${lib} DEPENDS ${out})
    endif()
    add_dependencies(${target} delay_${lib})
  endforeach()
  set(inputs ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir)
  foreach(lib ${D_LIBS})
    list(APPEND inputs $<TARGET_FILE:${lib}>)
  endforeach()
  set(refs ${CMAKE_CURRENT_BINARY_DIR}/${target}_delay.rsp)
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/delay_refs.sh ${QUORVEL_MINGW_TRIPLE}-nm ${refs} ${dir}
            -- ${inputs}
    VERBATIM)
  # Named relative to where the link runs: ld orders the import sections by
  # the name of the library they come from, and an absolute folder would sort
  # against the toolchain's own (/usr/...) by where the build tree lies.
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${dir})
  target_link_options(${target} BEFORE PRIVATE -L${rel})
  target_link_options(${target} PRIVATE "LINKER:@${refs}")
endfunction()

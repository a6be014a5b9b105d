# Settings every target shares, and the functions that add tests and fuzz targets.

add_library(orvane_cfg INTERFACE)
target_compile_features(orvane_cfg INTERFACE cxx_std_17)
target_compile_options(orvane_cfg INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(ORVANE_WERROR)
  target_compile_options(orvane_cfg INTERFACE -Werror)
endif()

if(ORVANE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(orvane_cfg INTERFACE ${_san})
  target_link_options(orvane_cfg INTERFACE ${_san})
endif()

# Set by tools/fuzz.sh in its own clang build folder: coverage for libFuzzer on all our code.
option(ORVANE_FUZZ "Also build the libFuzzer binaries of the fuzz targets (clang only)" OFF)
if(ORVANE_FUZZ)
  set(_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(orvane_cfg INTERFACE ${_fuzz})
  target_link_options(orvane_cfg INTERFACE -fsanitize=address,undefined)
endif()

# The environment of every test: headless, and the sanitizers' settings when they are on.
function(orvane_test_environment out)
  set(_env "QT_QPA_PLATFORM=offscreen")
  if(ORVANE_SANITIZE)
    list(APPEND _env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
      # On two cores a sanitized test function can run past QtTest's own five minutes; the
      # test's ctest TIMEOUT is the bound that counts.
      "QTEST_FUNCTION_TIMEOUT=1800000")
  endif()
  set(${out} "${_env}" PARENT_SCOPE)
endfunction()

# orvane_add_map_resources(<target>)
# The viewer's own resources, the WMO region table and the world map, built into <target>.
function(orvane_add_map_resources target)
  qt_add_resources(${target} ${target}_map_resources
    PREFIX /
    BASE ${PROJECT_SOURCE_DIR}/viewer/res
    FILES
      ${PROJECT_SOURCE_DIR}/viewer/res/WMO_REGION.bin
      ${PROJECT_SOURCE_DIR}/viewer/res/WORLD_HDR.bin
      ${PROJECT_SOURCE_DIR}/viewer/res/WORLD_WIN.bin
      ${PROJECT_SOURCE_DIR}/viewer/res/WORLD_LIN.bin)
endfunction()

# orvane_add_qtest(<name> SOURCES <files...> LIBS <targets...>)
# Every test runs headless on the offscreen platform, from its own scratch folder.
function(orvane_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    set(T_SOURCES ${name}.cpp)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test orvane_cfg)
  target_compile_definitions(${name} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    $<$<BOOL:${ORVANE_SANITIZE}>:ORVANE_SANITIZED>)
  add_test(NAME ${name} COMMAND ${name})
  orvane_test_environment(_env)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 300)
endfunction()

# orvane_add_fuzz_target(<name> SOURCES <files...> LIBS <targets...>)
# The SOURCES define LLVMFuzzerTestOneInput. Always builds <name>_replay, that entry point run
# over every file of tests/fuzz/corpus/<name>/ by our own driver, as a ctest test: the seed
# corpus is replayed by every build, the sanitizer build included, without clang. With
# ORVANE_FUZZ it also builds the libFuzzer binary <name> (tools/fuzz.sh <name> <seconds>).
function(orvane_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS} orvane_cfg)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  orvane_test_environment(_env)
  set_tests_properties(${name}_replay PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 300)
  if(ORVANE_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS} orvane_cfg)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# orvane_write_layer_links(<file> <folders...>)
# Writes, for every target defined in <folders> (relative to the source root, their subfolders
# included), every library it links in the end, one line each: "<folder> <target>: <libs>". The
# layers test reads it to find a widget library below the programs. Call it last.
function(orvane_write_layer_links file)
  set(_lines "")
  foreach(folder ${ARGN})
    _orvane_targets_below(${PROJECT_SOURCE_DIR}/${folder} _targets)
    foreach(target ${_targets})
      set_property(GLOBAL PROPERTY _orvane_seen "")
      _orvane_link_closure(${target})
      get_property(_closure GLOBAL PROPERTY _orvane_seen)
      list(REMOVE_ITEM _closure ${target})
      string(APPEND _lines "${folder} ${target}: ${_closure}\n")
    endforeach()
  endforeach()
  file(WRITE ${file} "${_lines}")
endfunction()

function(_orvane_targets_below dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${_subdirs})
    _orvane_targets_below(${sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Adds `target` and what it links, transitively, to the global list _orvane_seen.
function(_orvane_link_closure target)
  if(TARGET ${target})
    get_target_property(_real ${target} ALIASED_TARGET)
    if(_real)
      set(target ${_real})
    endif()
  endif()
  get_property(_seen GLOBAL PROPERTY _orvane_seen)
  if(target IN_LIST _seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _orvane_seen ${target})
  if(NOT TARGET ${target})
    return() # a file or a linker flag
  endif()
  get_target_property(_type ${target} TYPE)
  set(_libs "")
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_own ${target} LINK_LIBRARIES)
    if(_own)
      list(APPEND _libs ${_own})
    endif()
  endif()
  get_target_property(_iface ${target} INTERFACE_LINK_LIBRARIES)
  if(_iface)
    list(APPEND _libs ${_iface})
  endif()
  foreach(lib ${_libs})
    # $<LINK_ONLY:X> is X; other generator expressions name no target of ours.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT lib MATCHES "^\\$<")
      _orvane_link_closure(${lib})
    endif()
  endforeach()
endfunction()

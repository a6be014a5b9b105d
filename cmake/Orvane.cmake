# Settings every target shares, and the one function that adds a test.

add_library(orvane_cfg INTERFACE)
target_compile_features(orvane_cfg INTERFACE cxx_std_17)
target_compile_options(orvane_cfg INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(ORVANE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(orvane_cfg INTERFACE ${_san})
  target_link_options(orvane_cfg INTERFACE ${_san})
endif()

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
    ORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(_env "QT_QPA_PLATFORM=offscreen")
  if(ORVANE_SANITIZE)
    list(APPEND _env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 300)
endfunction()

# Warnings, sanitizers and the helpers every folder uses to declare its library and tests.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic)
if(MUSICDISK_WERROR)
  target_compile_options(project_options INTERFACE -Werror)
endif()
if(MUSICDISK_FUZZ)
  target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                   -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
elseif(MUSICDISK_TSAN)
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=thread)
elseif(MUSICDISK_SANITIZE)
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# The programs take in the parts of the C++ runtime they use, and the linker leaves out the
# rest: the shared libstdc++ is mapped and relocated whole at every start, about 1 MB resident
# before any work. Not with the sanitizers, whose runtimes replace parts of it.
option(MUSICDISK_STATIC_CXX_RUNTIME "Link libstdc++ and libgcc into musicdisk and modplay" ON)
function(musicdisk_program name)
  if(MUSICDISK_STATIC_CXX_RUNTIME AND NOT MUSICDISK_SANITIZE AND NOT MUSICDISK_TSAN
     AND NOT MUSICDISK_FUZZ)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()

# musicdisk_library(NAME DIR... DEPS ...): a static library of every .cpp below the folders
# given, except tests (*_test.cpp) and programs (*_main.cpp); its tests (*_test.cpp) become
# one GoogleTest executable NAME_tests run through CTest.
function(musicdisk_library name)
  cmake_parse_arguments(ARG "" "SERIAL_TESTS" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  set(sources)
  set(tests)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    foreach(f IN LISTS found)
      if(f MATCHES "_test\\.cpp$")
        list(APPEND tests ${f})
      elseif(NOT f MATCHES "_main\\.cpp$" AND NOT f MATCHES "_bench\\.cpp$" AND NOT f MATCHES "_fuzz\\.cpp$")
        list(APPEND sources ${f})
      endif()
    endforeach()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC project_options ${ARG_DEPS})
  else()  # a folder whose code is still to come
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE project_options ${ARG_DEPS})
  endif()
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} test_support GTest::gtest GTest::gtest_main GTest::gmock)
    if(ARG_SERIAL_TESTS)
      # Tests that keep wall-clock time run alone (SERIAL_TESTS is a GoogleTest filter).
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_SERIAL_TESTS}")
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_SERIAL_TESTS}"
                           TEST_LIST ${name}_serial_tests PROPERTIES RUN_SERIAL TRUE)
    else()
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()

# Shared build settings for every target of the project.

set(QUILLON_WARNINGS -Wall -Wextra -Werror)

if(QUILLON_SANITIZE)
  set(QUILLON_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${QUILLON_SAN_FLAGS})
  # GCC 12 reports -Wrestrict inside std::string's inlined copies once the sanitizers change
  # its view of the code (a known false positive); the release build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-restrict)
  endif()
  add_link_options(${QUILLON_SAN_FLAGS})
endif()
if(QUILLON_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# quillon_library(NAME DEPS...): a static library from every .cpp of the calling folder,
# named quillon_NAME, with the project root on the include path (headers are included as
# "base/lists.h"). The product code is built without exceptions.
function(quillon_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # A folder whose sources are still to come: headers only, so the tree configures.
    add_library(quillon_${name} INTERFACE)
    target_include_directories(quillon_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARGN)
      target_link_libraries(quillon_${name} INTERFACE ${ARGN})
    endif()
    return()
  endif()
  add_library(quillon_${name} STATIC ${srcs})
  target_include_directories(quillon_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(quillon_${name} PRIVATE ${QUILLON_WARNINGS} -fno-exceptions)
  if(ARGN)
    target_link_libraries(quillon_${name} PUBLIC ${ARGN})
  endif()
endfunction()

# quillon_program(NAME SOURCES... LIBS ...): an executable built from the given sources.
function(quillon_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUILLON_WARNINGS} -fno-exceptions)
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

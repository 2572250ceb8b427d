# Shared build settings for every target of the project.

set(QUILLON_WARNINGS -Wall -Wextra)
# Warnings stop the build only when asked (scripts/dev and CI ask): a packager's compiler or
# flags may warn where ours does not, and that must not stop an otherwise sound build.
if(QUILLON_WERROR)
  list(APPEND QUILLON_WARNINGS -Werror)
endif()

# GCC 12 reports -Wrestrict inside std::string's inlined copies at -O3 and once the sanitizers
# change its view of the code (GCC bug 105329, mended in GCC 13): a false positive in the
# library's headers, so the warning is off in those builds; the -O2 builds keep it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  if(QUILLON_SANITIZE)
    add_compile_options(-Wno-restrict)
  else()
    add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
  endif()
endif()

if(QUILLON_SANITIZE)
  set(QUILLON_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${QUILLON_SAN_FLAGS})
  add_link_options(${QUILLON_SAN_FLAGS})
endif()
if(QUILLON_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link the fuzzer's main.
  # A report of UndefinedBehaviorSanitizer stops the run as a crash does, so that a fuzzer
  # cannot pass while it prints them.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# quillon_library(NAME DEPS...): a static library from every .cpp of the calling folder,
# named quillon_NAME, with the project root on the include path (headers are included as
# "base/lists.h"). The product code is built without exceptions.
function(quillon_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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

# quillon_manual(PAGE): installs the calling folder's manual page PAGE (e.g. qlread.1) into
# man1, compressed as Debian's policy and man expect; -n keeps the name and time out of the
# header so that two builds make the same bytes.
function(quillon_manual page)
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  add_custom_command(OUTPUT ${out} COMMAND gzip -9nc ${src} > ${out} DEPENDS ${src} VERBATIM)
  add_custom_target(manual_${page} ALL DEPENDS ${out})
  include(GNUInstallDirs)
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# Instruction-set code lives in its own source files, named for the set:
#   name_ssse3.cpp  name_sse41.cpp  name_avx.cpp  name_avxfma.cpp  name_avx2.cpp  name_f16c.cpp
# ci_isa_flags() gives the flags for such a file; every other file is baseline x86-64.
# name_avx2.cpp files get AVX2 together with FMA: the engine only ever uses the two together.

set(CI_ISA_SUFFIXES ssse3 sse41 avx avxfma avx2 f16c)
set(CI_ISA_FLAGS_ssse3 -mssse3)
set(CI_ISA_FLAGS_sse41 -msse4.1)
set(CI_ISA_FLAGS_avx -mavx)
set(CI_ISA_FLAGS_avxfma -mavx -mfma)
set(CI_ISA_FLAGS_avx2 -mavx2 -mfma)
set(CI_ISA_FLAGS_f16c -mavx -mf16c)

# Compile one source file for one instruction set.
function(ci_isa_source file isa)
  if(NOT DEFINED CI_ISA_FLAGS_${isa})
    message(FATAL_ERROR "unknown instruction set '${isa}' for ${file}")
  endif()
  set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${CI_ISA_FLAGS_${isa}}")
endfunction()

# Apply ci_isa_source to every file of a list whose name ends in _<isa>.cpp.
function(ci_isa_sources)
  foreach(file IN LISTS ARGN)
    get_filename_component(stem ${file} NAME_WE)
    foreach(isa IN LISTS CI_ISA_SUFFIXES)
      if(stem MATCHES "_${isa}$")
        ci_isa_source(${file} ${isa})
      endif()
    endforeach()
  endforeach()
endfunction()

# An object library of every .cpp file in the current folder (and the given subfolders),
# with the instruction-set flags applied by file name.
function(ci_folder_library name)
  set(sources)
  foreach(dir . ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  endif()
  ci_isa_sources(${sources})
  add_library(${name} OBJECT ${sources})
endfunction()

# orvane_embed_folder(<target> FOLDER <dir> [DEPENDS <file-or-target>...] [QUALITY <0-11>])
#
# Creates the static library <target> holding the compiled-in table of every
# file below <dir>: Brotli streams placed with .incbin and the generated
# definition of orvane::embedded::compiled_in_table(). Link at most one such
# library into an executable. DEPENDS names files (e.g. a stamp produced when
# <dir> was built) and targets that must run before the table is generated.
function(orvane_embed_folder target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FOLDER;QUALITY" "DEPENDS")
  if(NOT CMAKE_ASM_COMPILER_LOADED)
    message(FATAL_ERROR "orvane_embed_folder needs the ASM language: add it to project()")
  endif()
  if(NOT ARG_FOLDER)
    message(FATAL_ERROR "orvane_embed_folder(${target}): FOLDER is required")
  endif()
  if(NOT DEFINED ARG_QUALITY)
    set(ARG_QUALITY 11)
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  string(MAKE_C_IDENTIFIER "orvane_embed_${target}" symbols)
  set(file_deps)
  set(target_deps)
  foreach(dep IN LISTS ARG_DEPENDS)
    if(TARGET ${dep})
      list(APPEND target_deps ${dep})
    else()
      list(APPEND file_deps ${dep})
    endif()
  endforeach()

  add_custom_command(
    OUTPUT ${out}/${target}.S ${out}/${target}.cc
    COMMAND orvane_embed --folder ${ARG_FOLDER} --out ${out} --name ${target} --symbols ${symbols}
            --quality ${ARG_QUALITY}
    DEPENDS orvane_embed ${file_deps}
    COMMENT "Embedding the files of ${ARG_FOLDER}"
    VERBATIM)
  add_library(${target} STATIC ${out}/${target}.S ${out}/${target}.cc)
  target_link_libraries(${target} PUBLIC orvane_embedded)
  if(target_deps)
    add_dependencies(${target} ${target_deps})
  endif()
endfunction()

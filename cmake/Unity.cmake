# Compiling a target's sources several at a time.
#
# quarn_unity(<target>): with QUARN_UNITY on, the target's C++ files of the source tree are compiled
# in batches of up to QUARN_UNITY_BATCH files of one folder, each batch as one file that includes
# them. The headers they share (GTK and WebKit, the JSON library, the test framework) are most of a
# file's compile time, and are then read once a batch instead of once a file.
#
# The batch files name their sources relative to the source tree, so that their text, and with it
# ccache's entries, is the same in every checkout (CMake's own unity builds write absolute paths).
# Files with compile settings of their own, and generated files, are compiled on their own.
#
# A Debug build of everything from nothing takes a quarter of the processor time it takes file by
# file; a change recompiles its batch, about ten seconds. Each file still compiles alone in
# scripts/lint, which configures with QUARN_UNITY off: an include that a file lacks and a file
# before it in its batch happened to provide is found there.
set(QUARN_UNITY_BATCH 16 CACHE STRING "With QUARN_UNITY: the most source files compiled as one")

function(quarn_unity target)
  if(NOT QUARN_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders "")
  foreach(source ${sources})
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
    get_source_file_property(definitions "${path}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${path}" COMPILE_OPTIONS)
    string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
    if(NOT relative MATCHES "\\.cpp$" OR relative MATCHES "^\\.\\./" OR in_build EQUAL 0 OR definitions OR options)
      continue()
    endif()
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    if(NOT folder_id IN_LIST folders)
      list(APPEND folders ${folder_id})
      set(files_${folder_id} "")
    endif()
    list(APPEND files_${folder_id} "${relative}")
    set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()

  foreach(folder_id ${folders})
    list(SORT files_${folder_id})
    set(batch 0)
    set(count 0)
    set(text "")
    foreach(relative ${files_${folder_id}} "")
      if(relative)
        string(APPEND text "#include \"${relative}\"\n")
        math(EXPR count "${count} + 1")
      endif()
      if(count AND (count EQUAL QUARN_UNITY_BATCH OR NOT relative))
        set(output "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/${folder_id}_${batch}.cpp")
        file(CONFIGURE OUTPUT "${output}" CONTENT "${text}" @ONLY)
        target_sources(${target} PRIVATE "${output}")
        math(EXPR batch "${batch} + 1")
        set(count 0)
        set(text "")
      endif()
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

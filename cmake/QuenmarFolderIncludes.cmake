# cmake -DSOURCE_DIR=<src/core or src/ui> [-DMAY_NOT_INCLUDE=<ui;app;...>] -P QuenmarFolderIncludes.cmake
#
# Reads the include lines of every folder of a source folder of src (for src/core:
# "core/<folder>/...") and fails when folders include one another in a circle, naming the folders
# of each circle and the files whose includes close it. Includes of other source folders (the UI
# including the core) are not edges: they cannot close a circle between these folders. The layer
# checks see only calls that reach the linker; this check also sees a circle made of
# declarations, inline code and templates.
#
# MAY_NOT_INCLUDE names the source folders of src above this one (for the core: ui, app, host);
# an include of one of them fails the check too, naming the files.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR must name a source folder of src (src/core, src/ui)")
endif()
# The includes name the folder from src: "core/...", "ui/...".
get_filename_component(prefix "${SOURCE_DIR}" NAME)

file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(folders "")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}")
    list(APPEND folders ${entry})
  endif()
endforeach()
list(SORT folders)

# edges_<from>: the other folders <from> includes; files_<from>_<to>: the files that do.
foreach(from IN LISTS folders)
  set(edges_${from} "")
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${from}/*.h" "${SOURCE_DIR}/${from}/*.cpp")
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"${prefix}/[A-Za-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"${prefix}/([A-Za-z0-9_]+)/" match "${line}")
      set(to "${CMAKE_MATCH_1}")
      if(to STREQUAL from)
        continue()
      endif()
      list(APPEND edges_${from} ${to})
      list(APPEND files_${from}_${to} ${source})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES edges_${from})
endforeach()

# Includes that reach up into a source folder built on this one.
set(upward "")
foreach(above IN LISTS MAY_NOT_INCLUDE)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"${above}/")
    if(lines)
      string(APPEND upward "\n  ${source} includes ${above}/")
    endif()
  endforeach()
endforeach()
if(upward)
  message(FATAL_ERROR "Files of src/${prefix} include the source folders built on it:${upward}")
endif()

# Peels off, again and again, every folder that includes none of the folders left or that none
# of them includes: neither can be on a circle. The folders left are on one.
set(left ${folders})
set(peeled TRUE)
while(peeled)
  set(peeled FALSE)
  set(next "")
  foreach(folder IN LISTS left)
    set(out FALSE)
    foreach(to IN LISTS edges_${folder})
      if(to IN_LIST left)
        set(out TRUE)
        break()
      endif()
    endforeach()
    set(in FALSE)
    foreach(other IN LISTS left)
      if(folder IN_LIST edges_${other})
        set(in TRUE)
        break()
      endif()
    endforeach()
    if(out AND in)
      list(APPEND next ${folder})
    else()
      set(peeled TRUE)
    endif()
  endforeach()
  set(left ${next})
endwhile()

if(left)
  set(report "")
  foreach(from IN LISTS left)
    foreach(to IN LISTS edges_${from})
      if(to IN_LIST left)
        list(REMOVE_DUPLICATES files_${from}_${to})
        list(JOIN files_${from}_${to} ", " where)
        string(APPEND report "\n  ${from} -> ${to}: ${where}")
      endif()
    endforeach()
  endforeach()
  list(JOIN left ", " names)
  message(FATAL_ERROR "The folders ${names} of src/${prefix} include one another in a circle:${report}")
endif()
list(LENGTH folders count)
message(STATUS "No include circle between the ${count} folders of src/${prefix}")

# morvath_library(NAME [SOURCES ...] [EXCLUDE ...] [DEPS ...]): one static library, of the sources
# given or else of every source below the calling folder but those excluded (names relative to it).
# A folder without sources yet gives an interface library, so its users link it all the same.
function(morvath_library name)
  cmake_parse_arguments(ML "" "" "SOURCES;EXCLUDE;DEPS" ${ARGN})
  if(ML_SOURCES)
    set(sources ${ML_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(excluded ${ML_EXCLUDE})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ML_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ML_DEPS})
  endif()
endfunction()

# morvath_window_free(NAME): a program of every object of the library with the toolkit's base only,
# so a window the library reaches fails the build rather than waiting for a review to notice.
function(morvath_window_free name)
  if(MORVATH_FUZZ)
    return()
  endif()
  add_executable(${name}_window_free ${CMAKE_SOURCE_DIR}/cmake/WindowFreeMain.cpp)
  target_link_libraries(${name}_window_free PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  set_target_properties(${name}_window_free PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/window-free)
endfunction()

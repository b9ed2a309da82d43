# Precompiled toolkit headers. The toolkit's headers are most of what a window library's or a test
# runner's source costs to compile, so those targets include them precompiled: the first target of
# a group builds the header and the others reuse it, which they may because they share its
# compile options (the definitions they add, such as AVIF_DLL, appear in no toolkit header).
# Window-free libraries (platform, backup, the cores) and the fuzz build go without, the
# window-free test support and runners precompile the toolkit's base only, and a build with
# MORVATH_PCH=OFF checks that every source still includes what it uses.

set(MORVATH_PCH_HEADERS
    <wx/wx.h> <wx/aui/auibar.h> <wx/aui/auibook.h> <wx/filename.h> <wx/html/htmlwin.h>
    <wx/listctrl.h> <wx/progdlg.h> <wx/srchctrl.h> <wx/treectrl.h> <wx/wxsqlite3.h>
    <algorithm> <functional> <map> <memory> <string> <vector>)
# What a window-free target precompiles: the toolkit's base only, since a window header's inline
# classes would put windows into every object.
set(MORVATH_PCH_BASE_HEADERS
    <wx/string.h> <wx/arrstr.h> <wx/datetime.h> <wx/filename.h>
    <algorithm> <functional> <map> <memory> <string> <vector>)

# morvath_precompile(TARGET... [WINDOW_FREE] [HEADERS header...]): the first target precompiles the
# toolkit's headers (its base only with WINDOW_FREE) and HEADERS, the others reuse its header.
function(morvath_precompile)
  cmake_parse_arguments(MP "WINDOW_FREE" "" "HEADERS" ${ARGN})
  if(NOT MORVATH_PCH)
    return()
  endif()
  list(POP_FRONT MP_UNPARSED_ARGUMENTS owner)
  if(MP_WINDOW_FREE)
    target_precompile_headers(${owner} PRIVATE ${MORVATH_PCH_BASE_HEADERS} ${MP_HEADERS})
  else()
    target_precompile_headers(${owner} PRIVATE ${MORVATH_PCH_HEADERS} ${MP_HEADERS})
  endif()
  foreach(target ${MP_UNPARSED_ARGUMENTS})
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()

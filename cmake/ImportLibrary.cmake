# The import library that programs built with MinGW link against (-lbarlines) to call barlines.dll, made
# by dlltool from a module-definition file whose lines read "SYMBOL == EXPORTED NAME": the symbol that
# MinGW gives the public header's declaration (the Itanium encoding, with the stdcall suffix "@4" on
# 32-bit x86), and the name the DLL of that width exports it under (the table's 32-bit or 64-bit column).
function(barlines_add_import_library)
  find_program(BARLINES_DLLTOOL ${BARLINES_MINGW_TRIPLE}-dlltool REQUIRED)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/libbarlines.def)
  set(text "LIBRARY barlines.dll\nEXPORTS\n")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(exported_names "${BARLINES_EXPORT_WINDOWS64_NAMES}")
    set(suffix "")
  else()
    set(exported_names "${BARLINES_EXPORT_WINDOWS_NAMES}")
    set(suffix "@4")
  endif()
  foreach(name linkage exported IN ZIP_LISTS BARLINES_EXPORT_NAMES BARLINES_EXPORT_LINKAGES exported_names)
    barlines_linux_symbol(${name} ${linkage} symbol)
    string(APPEND text "  \"${symbol}${suffix}\" == \"${exported}\"\n")
  endforeach()
  file(WRITE "${def}.new" "${text}")
  configure_file("${def}.new" "${def}" COPYONLY)
  set(library ${CMAKE_CURRENT_BINARY_DIR}/libbarlines.dll.a)
  add_custom_command(OUTPUT ${library} COMMAND ${BARLINES_DLLTOOL} -d ${def} -l ${library} DEPENDS ${def}
    COMMENT "Making the import library libbarlines.dll.a")
  add_custom_target(barlines_import_library ALL DEPENDS ${library})
endfunction()

# The installed package, for programs built against the library:
#   lib/libbarlines.so.MAJOR (and the .so and full-version names), include/barlines/ (barlines.h, the
#   record headers it includes), bin/barlines, lib/cmake/barlines/ (find_package(barlines) gives the
#   target barlines::barlines), lib/pkgconfig/barlines.pc, and under share/doc/barlines/ the README,
#   docs/ and the sample data's licence notice.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(barlines INTERFACE $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS barlines EXPORT barlines_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${public_header_dir}/barlines.h ${public_header_dir}/calcinfo.h ${public_header_dir}/bar_data.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/barlines)

# The command finds the installed library through its run path, ../lib from bin/.
if(TARGET barlines_cli)
  file(RELATIVE_PATH library_from_command /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(barlines_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${library_from_command}")
  install(TARGETS barlines_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME sample-data-licence.md)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/barlines)
install(EXPORT barlines_targets NAMESPACE barlines:: FILE barlinesTargets.cmake DESTINATION ${package_dir})
configure_package_config_file(cmake/barlinesConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/barlinesConfig.cmake
  INSTALL_DESTINATION ${package_dir})
# 0.x as any version: the same major version is compatible (the record and the exports do not change
# within it), a newer minor satisfies a request for an older one.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/barlinesConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/barlinesConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/barlinesConfigVersion.cmake
  DESTINATION ${package_dir})

# pkg-config: paths relative to the file itself, so the installed tree may move.
file(RELATIVE_PATH prefix_from_pc /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/barlines.pc.in ${CMAKE_CURRENT_BINARY_DIR}/barlines.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/barlines.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package: `cpack -G DEB` in a Release build folder writes
# kymotrac_VERSION_amd64.deb with both programs, the desktop entry and its
# icon, the ABF file type, the manual pages, bash completion for kymo and the
# user guide. Its dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)
set(pkg "${PROJECT_SOURCE_DIR}/packaging")
set(gen "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${gen}")

# Manual pages and the changelog are installed compressed, as Debian's
# policy asks; gzip -n keeps the package the same from one build to the next.
find_program(KYMO_GZIP gzip)
set(compressed)
foreach(src IN ITEMS kymo.1 kymotrac.1 changelog)
  add_custom_command(OUTPUT "${gen}/${src}.gz"
      COMMAND "${KYMO_GZIP}" -9nc "${pkg}/${src}" > "${gen}/${src}.gz"
      DEPENDS "${pkg}/${src}" VERBATIM)
  list(APPEND compressed "${gen}/${src}.gz")
endforeach()
add_custom_target(kymo_package_files ALL DEPENDS ${compressed})

install(FILES "${gen}/kymo.1.gz" "${gen}/kymotrac.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${gen}/changelog.gz" "${pkg}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${pkg}/kymo.bash-completion" RENAME kymo
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES "${pkg}/kymotrac-mime.xml" RENAME kymotrac.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

set(CPACK_PACKAGE_NAME kymotrac)
set(CPACK_PACKAGE_VENDOR "Kymotrac developers")
set(CPACK_PACKAGE_CONTACT "Kymotrac developers <kymotrac@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analysis of electrophysiology recordings in Axon Binary Files")
set(CPACK_PACKAGE_DESCRIPTION
    "Kymotrac analyses episodic recordings of currents and potentials stored as\n\
Axon Binary Files (ABF 1.x and 2.x): averages with error envelopes,\n\
cursor-window measurements, half-widths and rise times, charges,\n\
spike-triggered responses and RMS noise. It holds the desktop program\n\
kymotrac and the command-line tool kymo for scripts, batches and clusters.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kymotrac.example.org/")
# Only what this project installs: the tests' and benchmarks' programs
# are not installed, and Google Test's own install rules are not included.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)

# The Debian package: `cpack -G DEB` in the build folder makes corvessa_VERSION_amd64.deb with the two programs in
# /usr/lib/corvessa, their links in /usr/bin, the desktop entry, the icon and the documents. Installed there the
# program folder is not the clerk's to write, so each user's files/ lives in their own data folder (platform/Paths).
set(CPACK_PACKAGE_NAME corvessa)
set(CPACK_PACKAGE_VENDOR Corvessa)
set(CPACK_PACKAGE_CONTACT "Corvessa <packages@corvessa.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "religious-affairs basic records collection")
set(CPACK_PACKAGE_DESCRIPTION "Corvessa collects the basic records of religious-affairs administration:
organisations, schools, activity venues and clergy, each tied to a
province, city and county. Offices enter, list, change and delete
records, and pass them upward by exchange files (.dat text, HTML,
Excel .xls) that the receiving office imports, skipping records
already present.")
# The install rules lay out under DESTDIR with the real prefix, so that the desktop entry names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Opening the help and printing the blank forms go through the desktop; the Chinese font the screens are drawn in.
# The C libraries the programs load when first used (platform/SharedLibrary), which dpkg-shlibdeps cannot see:
# libpq for the office server, libgsf for .xls, libxlsxwriter and libzip for .xlsx.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-noto-cjk, libpq5, libgsf-1-114, libxlsxwriter4, libzip4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

# Debian's documents of a package: copyright, the compressed change log and manual pages (gzip -n: no time
# stamp inside).
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/corvessa)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -n -9 -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(manuals)
foreach(page corvessa.1 corvessa-exchange.1)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND gzip -n -9 -c ${CMAKE_CURRENT_LIST_DIR}/${page} > ${CMAKE_BINARY_DIR}/packaging/${page}.gz
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${page})
    list(APPEND manuals ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
endforeach()
add_custom_target(package_documents ALL DEPENDS ${changelog} ${manuals})
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog} DESTINATION ${docdir})
# The help and the blank forms are in code page 936 on purpose: that is what their <meta> declares.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME corvessa)

include(CPack)

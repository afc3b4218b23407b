# The data read beside the program, laid out in the build tree next to quillmark-ide, and the
# install tree: programs in bin, that data in share/quillmark-ide (the programs find it from
# their own folder either way), the desktop files, icons, AppStream metainfo and udev rules.
include(GNUInstallDirs)
set(QM_SHIPPED ${CMAKE_BINARY_DIR}/app)
set(QM_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmark-ide)
set(linux ${PROJECT_SOURCE_DIR}/resources/linux)

# Help pages and the release notes, copied again whenever they change.
file(GLOB help_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/help/*)
foreach(page ${help_pages})
    get_filename_component(name ${page} NAME)
    configure_file(${page} ${QM_SHIPPED}/help/${name} COPYONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/resources/ReleaseNotes.txt ${QM_SHIPPED}/ReleaseNotes.txt
    COPYONLY)

# The program's Inc folder holds what it ships for its tool chains' includes.
set(inc ${QM_SHIPPED}/Inc)
add_custom_command(OUTPUT ${inc}/.generated
    COMMAND ${CMAKE_COMMAND} -DEXAMPLES=${QM_SHIPPED}/Examples -DINC=${inc}
        -DREADME=${PROJECT_SOURCE_DIR}/resources/Inc/README.txt
        -P ${PROJECT_SOURCE_DIR}/cmake/QmIncFolder.cmake
    DEPENDS ${QM_SHIPPED}/Examples/.generated ${PROJECT_SOURCE_DIR}/cmake/QmIncFolder.cmake
        ${PROJECT_SOURCE_DIR}/resources/Inc/README.txt
    COMMENT "Filling the program's Inc folder")
add_custom_target(inc_folder ALL DEPENDS ${inc}/.generated)
add_dependencies(inc_folder example_headers)

foreach(program quillmark-ide tollrig quillmark-adapter-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(DIRECTORY ${QM_SHIPPED}/IDEfiles ${QM_SHIPPED}/Examples ${QM_SHIPPED}/Inc
    ${QM_SHIPPED}/help DESTINATION ${QM_DATA_DESTINATION} PATTERN .generated EXCLUDE)
install(FILES ${QM_SHIPPED}/ReleaseNotes.txt DESTINATION ${QM_DATA_DESTINATION})
install(FILES ${linux}/io.github.quillmark.QuillmarkIDE.desktop
    ${linux}/io.github.quillmark.Tollrig.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux}/quillmark-ide-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
    RENAME io.github.quillmark.QuillmarkIDE.xml)
install(FILES ${linux}/io.github.quillmark.QuillmarkIDE.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resetutil/icons/tollrig.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME io.github.quillmark.Tollrig.svg)
install(FILES ${linux}/io.github.quillmark.QuillmarkIDE.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# udev reads lib/udev/rules.d below the prefix, never a multiarch library folder.
install(FILES ${linux}/60-quillmark-ide-adapters.rules DESTINATION lib/udev/rules.d)

# cpack -G DEB from a release tree.
set(CPACK_PACKAGE_NAME quillmark-ide)
set(CPACK_PACKAGE_VERSION 5.18.0) # the version the program reports
set(CPACK_PACKAGE_VENDOR "Quillmark")
set(CPACK_PACKAGE_CONTACT "Quillmark IDE developers <ide@quillmark.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Development environment for 8051-family microcontrollers")
set(CPACK_PACKAGE_DESCRIPTION "Edits, builds (with SDCC), downloads and debugs programs for \
8051-family microcontrollers through serial and USB debug adapters; with Tollrig, the serial \
adapter's reset program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), \
libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4), libqt6svg6 (>= 6.4), \
libqt6printsupport6 (>= 6.4), qt6-qpa-plugins, libqscintilla2-qt6-15, libtinyxml2-9, \
libhidapi-hidraw0, libc6, libstdc++6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sdcc, xdg-utils")
include(CPack)

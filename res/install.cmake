# What the desktop needs to find and launch the program: the launcher, the
# icon in the hicolor theme (every PNG size and the scalable SVG) and the
# AppStream metainfo, which names the project's version. Included from
# res/CMakeLists.txt.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tavolix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(io.github.orvane.Tavolix.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/io.github.orvane.Tavolix.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/io.github.orvane.Tavolix.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS TAVOLIX_ICON_SIZES)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/tavolix-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavolix.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/tavolix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The demo's menu entry.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tavolix-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Manual pages and the package's documentation: the copyright file (plain
# text), the changelog and the README. Manual pages and the changelog are
# compressed as Debian wants them: gzip -9 with neither name nor time stamp
# (-n), so the same text always gives the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
set(compressed)
foreach(page tavolix.1 tavolix-demo.1)
  configure_file(man/${page}.in ${doc_dir}/${page} @ONLY)
  list(APPEND compressed ${doc_dir}/${page})
endforeach()
configure_file(doc/changelog.in ${doc_dir}/changelog @ONLY)
configure_file(doc/copyright.in ${doc_dir}/copyright @ONLY)
list(APPEND compressed ${doc_dir}/changelog)
set(compressed_outputs)
foreach(file IN LISTS compressed)
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${GZIP_EXECUTABLE} -9 -n -k -f ${file}
                     DEPENDS ${file}
                     COMMENT "Compressing ${file}")
  list(APPEND compressed_outputs ${file}.gz)
endforeach()
add_custom_target(tavolix_docs ALL DEPENDS ${compressed_outputs})

install(FILES ${doc_dir}/tavolix.1.gz ${doc_dir}/tavolix-demo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# share/doc/tavolix: the package's name, whatever the project is called.
set(TAVOLIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tavolix)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${TAVOLIX_DOC_DIR})

# What the desktop needs to find and launch the program: the launcher, the
# icon in the hicolor theme (every PNG size and the scalable SVG) and the
# AppStream metainfo, which names the project's version: all in the tavolix
# package. Included from res/CMakeLists.txt.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tavolix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tavolix)
configure_file(io.github.orvane.Tavolix.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/io.github.orvane.Tavolix.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/io.github.orvane.Tavolix.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT tavolix)
foreach(size IN LISTS TAVOLIX_ICON_SIZES)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/tavolix-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavolix.png COMPONENT tavolix)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/tavolix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT tavolix)

# The demo's menu entry.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tavolix-demo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT tavolix)

# Manual pages and the packages' documentation: the copyright file (plain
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
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tavolix)
# The README and the user guide it links to (docs/*.md), which the programs'
# messages and man pages point to, without the lines that show their
# pictures: those stay in the source tree.
file(GLOB guide RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
set(guide_pages)
foreach(page README.md ${guide})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${page})
  file(READ ${PROJECT_SOURCE_DIR}/${page} text)
  string(REGEX REPLACE "(^|\n)!\\[[^\n]*\\]\\([^\n]*\\)\n\n?" "\\1" text "${text}")
  file(WRITE ${doc_dir}/${page}.new "${text}")
  configure_file(${doc_dir}/${page}.new ${doc_dir}/${page} COPYONLY)
  if(NOT page STREQUAL README.md)
    list(APPEND guide_pages ${doc_dir}/${page})
  endif()
endforeach()
# Every package has its own share/doc/<package> with the copyright file, the
# changelog, the README and the guide in docs/ beside it, where its links lead.
foreach(package tavolixctl tavolixd tavolix)
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz ${doc_dir}/README.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
  install(FILES ${guide_pages}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}/docs COMPONENT ${package})
endforeach()

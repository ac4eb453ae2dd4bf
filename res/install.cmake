# What the desktop needs to find and launch the program: the launcher, the
# icon in the hicolor theme (every PNG size and the scalable SVG) and the
# AppStream metainfo. Included from res/CMakeLists.txt.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tavolix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/io.github.orvane.Tavolix.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS TAVOLIX_ICON_SIZES)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/tavolix-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavolix.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/tavolix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

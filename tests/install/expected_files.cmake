# Every file the install puts under its prefix, by the Debian package that
# holds it, and nothing else. Needs BINDIR, DATADIR and MANDIR (the
# GNUInstallDirs values of the build).
set(TAVOLIX_PACKAGES tavolixctl tavolixd tavolix)
set(TAVOLIX_FILES_tavolixctl
  ${BINDIR}/tavolixctl
  ${DATADIR}/man/man1/tavolixctl.1.gz
  ${DATADIR}/bash-completion/completions/tavolixctl
  ${DATADIR}/doc/tavolixctl/examples/station.sh
  lib/udev/rules.d/70-tavolix.rules
  ${DATADIR}/tavolixctl/71-tavolix-group.rules)
set(TAVOLIX_FILES_tavolixd
  ${BINDIR}/tavolixd
  ${BINDIR}/tavolixd-demo
  ${MANDIR}/man1/tavolixd.1.gz
  ${MANDIR}/man1/tavolixd-demo.1.gz
  lib/systemd/user/tavolixd.service)
set(TAVOLIX_FILES_tavolix
  ${BINDIR}/tavolix
  ${BINDIR}/tavolix-demo
  ${DATADIR}/applications/tavolix.desktop
  ${DATADIR}/applications/tavolix-demo.desktop
  ${MANDIR}/man1/tavolix.1.gz
  ${MANDIR}/man1/tavolix-demo.1.gz
  ${DATADIR}/metainfo/io.github.orvane.Tavolix.metainfo.xml
  ${DATADIR}/icons/hicolor/scalable/apps/tavolix.svg)
foreach(size 16 32 48 64 128 256)
  list(APPEND TAVOLIX_FILES_tavolix ${DATADIR}/icons/hicolor/${size}x${size}/apps/tavolix.png)
endforeach()
set(TAVOLIX_EXPECTED_FILES)
foreach(package IN LISTS TAVOLIX_PACKAGES)
  list(APPEND TAVOLIX_FILES_${package}
       ${DATADIR}/doc/${package}/copyright ${DATADIR}/doc/${package}/changelog.gz
       ${DATADIR}/doc/${package}/README.md)
  foreach(page building-and-testing command-line installing remote-control windows)
    list(APPEND TAVOLIX_FILES_${package} ${DATADIR}/doc/${package}/docs/${page}.md)
  endforeach()
  list(SORT TAVOLIX_FILES_${package})
  list(APPEND TAVOLIX_EXPECTED_FILES ${TAVOLIX_FILES_${package}})
endforeach()
list(SORT TAVOLIX_EXPECTED_FILES)

# Fails with the files missing from `actual` and those it has in excess,
# against `expected` (default: every file of the install).
function(tavolix_compare_file_lists what actual)
  if(ARGC GREATER 2)
    set(expected ${ARGV2})
  else()
    set(expected ${TAVOLIX_EXPECTED_FILES})
  endif()
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  if(missing OR extra)
    list(JOIN missing "\n  " missing_text)
    list(JOIN extra "\n  " extra_text)
    message(FATAL_ERROR "${what} differs from the expected files.\n"
                        "Missing:\n  ${missing_text}\nUnexpected:\n  ${extra_text}")
  endif()
endfunction()

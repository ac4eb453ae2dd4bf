# Every file the install puts under its prefix, and nothing else. Needs
# BINDIR, DATADIR and MANDIR (the GNUInstallDirs values of the build).
set(TAVOLIX_EXPECTED_FILES
  ${BINDIR}/tavolix
  ${BINDIR}/tavolix-demo
  ${BINDIR}/tavolixctl
  ${BINDIR}/tavolixd
  ${BINDIR}/tavolixd-demo
  ${MANDIR}/man1/tavolixd.1.gz
  ${MANDIR}/man1/tavolixd-demo.1.gz
  lib/systemd/user/tavolixd.service
  ${DATADIR}/man/man1/tavolixctl.1.gz
  ${DATADIR}/bash-completion/completions/tavolixctl
  ${DATADIR}/doc/tavolixctl/examples/station.sh
  lib/udev/rules.d/70-tavolix.rules
  ${DATADIR}/applications/tavolix.desktop
  ${DATADIR}/applications/tavolix-demo.desktop
  ${MANDIR}/man1/tavolix.1.gz
  ${MANDIR}/man1/tavolix-demo.1.gz
  ${DATADIR}/doc/tavolix/copyright
  ${DATADIR}/doc/tavolix/changelog.gz
  ${DATADIR}/doc/tavolix/README.md
  ${DATADIR}/metainfo/io.github.orvane.Tavolix.metainfo.xml
  ${DATADIR}/icons/hicolor/scalable/apps/tavolix.svg)
foreach(size 16 32 48 64 128 256)
  list(APPEND TAVOLIX_EXPECTED_FILES ${DATADIR}/icons/hicolor/${size}x${size}/apps/tavolix.png)
endforeach()
list(SORT TAVOLIX_EXPECTED_FILES)

# Fails with the files missing from `actual` and those it has in excess.
function(tavolix_compare_file_lists what actual)
  set(missing ${TAVOLIX_EXPECTED_FILES})
  list(REMOVE_ITEM missing ${actual})
  set(extra ${actual})
  list(REMOVE_ITEM extra ${TAVOLIX_EXPECTED_FILES})
  if(missing OR extra)
    list(JOIN missing "\n  " missing_text)
    list(JOIN extra "\n  " extra_text)
    message(FATAL_ERROR "${what} differs from the expected files.\n"
                        "Missing:\n  ${missing_text}\nUnexpected:\n  ${extra_text}")
  endif()
endfunction()

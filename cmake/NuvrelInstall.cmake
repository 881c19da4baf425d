# What an installed Nuvrel needs beside its programs: the resource folder the programs look for
# at <prefix>/share/nuvrel (the backend defaults; the artwork is compiled in), the desktop's
# conventions (desktop entry, hicolor icons, AppStream metadata), man pages and shell completion.
include(GNUInstallDirs)

set(nuvrel_resources ${PROJECT_SOURCE_DIR}/resources)
install(FILES ${nuvrel_resources}/backend-defaults.json DESTINATION ${CMAKE_INSTALL_DATADIR}/nuvrel)
install(FILES ${nuvrel_resources}/desktop/nuvrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${nuvrel_resources}/desktop/nuvrel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${nuvrel_resources}/man/nuvrel.1 ${nuvrel_resources}/man/nuvrel-cli.1
              ${nuvrel_resources}/man/nuvrel-cli-desktop.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${nuvrel_resources}/completion/nuvrel-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The icon: scalable, plus the fixed sizes menus and software centres still ask for, rendered
# from the same drawing when rsvg-convert is there (the package build always has it).
set(nuvrel_icon ${nuvrel_resources}/app/nuvrel.svg)
install(FILES ${nuvrel_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(nuvrel_icon_pngs)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/nuvrel.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${nuvrel_icon}
      DEPENDS ${nuvrel_icon} VERBATIM)
    list(APPEND nuvrel_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(nuvrel_icons ALL DEPENDS ${nuvrel_icon_pngs})
endif()

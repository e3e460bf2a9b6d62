# `cpack -G DEB` in a build folder makes the Debian 12 package: the program in /usr/bin, its desktop
# entry and its icon. An installed program (beside share/applications/xuanpian.desktop) works in
# the user's data folder.
include(GNUInstallDirs)

install(TARGETS xuanpian RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/xuanpian.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${XP_ICON_DIR}/xuanpian.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${XP_ICON_DIR}/xuanpian.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xuanpian)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "澄枫选片 - photo-selection counter of a portrait studio")
set(CPACK_PACKAGE_DESCRIPTION
    "Staff import a customer's photos as an order; the customer picks photos and files them under print categories; staff print the selection report and split the order into delivery folders. SQLite file or PostgreSQL server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "xuanpian developers <xuanpian@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program file names (readelf NEEDED, checked by the package test), then what Qt
# loads at run time: the SQL drivers, the window-system plugins, and a Chinese font.
set(XP_DEB_DEPENDS
    "libc6"
    "libstdc++6"
    "libgcc-s1"
    "libqt6core6 (>= 6.4)"
    "libqt6gui6 (>= 6.4)"
    "libqt6widgets6 (>= 6.4)"
    "libqt6sql6 (>= 6.4)"
    "libqt6printsupport6 (>= 6.4)"
    "libqt6concurrent6 (>= 6.4)"
    # 平板选片: the page's server, its push sockets and the QR code.
    "libqt6network6 (>= 6.4)"
    "libqt6httpserver6 (>= 6.4)"
    "libqt6websockets6 (>= 6.4)"
    "libqrencode4"
    "libopencv-core406"
    "libopencv-imgproc406"
    "libturbojpeg0"
    "libsodium23"
    # The core library links SQLite itself for its online backup.
    "libsqlite3-0"
    "libqt6sql6-sqlite"
    "libqt6sql6-psql"
    "qt6-qpa-plugins"
    "fonts-noto-cjk | fonts-wqy-microhei")
list(JOIN XP_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Qt's own dialog buttons in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)

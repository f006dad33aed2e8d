# The Debian package (scripts/package.sh): everything `cmake --install` puts under /usr, with
# the library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvalis)
set(CPACK_PACKAGE_VENDOR "Tolvane Software")
set(CPACK_PACKAGE_CONTACT "Tolvane Software <support@tolvane.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tolvane.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the libraries do not say: sound goes through GStreamer's plug-ins, files and web pages
# open through the desktop's programs, icons are SVG.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "gstreamer1.0-plugins-ugly, gstreamer1.0-plugins-bad, gstreamer1.0-libav, nautilus")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "media catalogue for music and video collections")
# CPack puts the summary first and indents these lines itself; an empty line separates
# paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvalis reads the tags and stream properties of every media file on your
disks (fixed and removable drives, network shares, CDs and DVDs, audio CDs)
into one catalogue, so that the collection can be browsed, searched and
edited while the disks are not connected.

The package holds the catalogue program corvalis, the command-line tool
corvalis-cli, the launcher tresset and a folder command for the file
manager.")
include(CPack)

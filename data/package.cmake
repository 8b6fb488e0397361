# The Debian package of what `cmake --install` puts in place: `cpack -G DEB` in the build
# folder, or tools/build-package, which builds it as Debian builds its own packages.

set(LORVIK_PACKAGE_MAINTAINER "Lorvik developers <lorvik@example.org>" CACHE STRING
    "The Debian package's Maintainer: a name and an e-mail address")
set(LORVIK_PACKAGE_SECTION "sound" CACHE STRING "The Debian package's section")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorvik)
set(CPACK_PACKAGE_VENDOR "The Lorvik developers")
set(CPACK_PACKAGE_CONTACT "${LORVIK_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the build, as Debian's own packages are.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LORVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "${LORVIK_PACKAGE_SECTION}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LORVIK_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read a text file aloud, one line at a time")
# CPack indents each line, and writes an empty one as Debian's " ." line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Lorvik reads a plain-text file aloud, one line at a time, and lets the listener
steer the reading from the keyboard alone: the numeric keypad, Space and Esc.
It is made for people who listen rather than look, and reads old Portuguese
texts written on Windows right.

It speaks with its own espeak-ng voice (Brazilian Portuguese by default) or
through speech-dispatcher, and works beside the Orca screen reader.

lorvik-gravar saves a text as audio files (WAV, FLAC, Ogg Vorbis, Opus, MP3),
spoken the same way, on all processors at once, for listening away from the
desktop.]=])

# The libraries the program links come from dpkg-shlibdeps. Besides them it needs at run time
# the voices' data, which libespeak-ng reads from files, and Qt's translations, which put Qt's
# own words (the file chooser's, its boxes') in the listener's language. The Qt platform plugins come with
# libqt6gui6, and with them everything the X11 plugin needs, fonts included (fontconfig's
# configuration depends on a font); libpulse0 is the sound server's client; lorvik-gravar's
# encoders come with libsndfile1 and libopusenc0.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data, qt6-translations-l10n")
# A desktop has a sound server; the second speech engine uses the desktop's speech service.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, speech-dispatcher")
# No Qt platform is needed beyond those: on Wayland the program runs on XWayland (the X11
# plugin), or on the wayland plugin where qt6-wayland is installed, and the keypad keys are
# the program's under a screen reader on either, so qt6-wayland is neither a dependency nor a
# recommendation.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "orca")

include(CPack)

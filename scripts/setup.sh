#!/usr/bin/env bash
# Installs every Debian package Orvessa needs to build, run and test.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    # Qt
    qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-x11-0
    qt6-svg-dev # the icons are SVG drawings
    fonts-dejavu-core
    # X11 key grabs for the hot keys
    libxcb1-dev libxcb-keysyms1-dev
    # sound server client and decoders
    libpulse-dev libmpg123-dev libvorbis-dev libogg-dev libsndfile1-dev libflac-dev
    libopenmpt-dev libsoundtouch-dev libtag1-dev libzip-dev zlib1g-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    libmpcdec-dev libwavpack-dev libspeex-dev libopusfile-dev libfluidsynth-dev
    libcdio-dev libcdio-paranoia-dev libcurl4-openssl-dev icecast2
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool imagemagick pulseaudio pulseaudio-utils dbus-x11 playerctl
    sox libsox-fmt-all lame vorbis-tools flac ffmpeg espeak-ng
    eyed3 id3v2
    opus-tools speex wavpack musepack-tools
    timgm6mb-soundfont
    openssl # a certificate for the https test server
    xdg-utils desktop-file-utils libglib2.0-bin # checks of the file associations
    # the proxy password in the desktop's secret store, and a store for its test
    libsecret-1-dev gnome-keyring
    # web browser page
    qt6-webengine-dev qt6-webengine-dev-tools
    # video: GStreamer playback, DVD folders and the tools that make test videos
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
    gstreamer1.0-libav gstreamer1.0-pulseaudio gstreamer1.0-tools dvdauthor
    # plug-in hosts: projectM presets and LADSPA (header, example and real plug-ins)
    libprojectm-dev projectm-data ladspa-sdk swh-plugins tap-plugins
    # burning to disc and checking the images
    libburn-dev libisofs-dev xorriso genisoimage dosfstools
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

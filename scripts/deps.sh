#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Safe to run again; downloads nothing but Debian packages.
set -euo pipefail

packages=(
    g++ make cmake ninja-build pkg-config
    git                          # the format check lists the sources it keeps
    qt6-base-dev libgl-dev
    qt6-base-private-dev         # the window and log tests switch accessibility on offscreen
    qt6-translations-l10n        # Qt's own texts (context menus, the file dialog) in Russian
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev     # the sanitizer build (its ASan and UBSan runtimes) and the fuzz targets (libFuzzer)
    clang-format-14              # the sources stay as scripts/format.sh lays them out
    clang-tidy-14                # the static checks of .clang-tidy (scripts/tidy.sh)
    python3                      # ... which reads the build's compile commands
    xvfb xauth x11-apps          # screenshots of the real window
    matchbox-window-manager      # ... maximised: it gives every window the whole screen
    openbox                      # ... and placed by a window manager with a real frame (the placement test)
    xdotool                      # ... driven from the keyboard: a find in progress
    fonts-dejavu-core            # a font with Cyrillic for the offscreen platform
    fonts-dejavu-extra           # its condensed face: the window's captions fit their places
    procps                       # the run script checks whether the port is taken
    dpkg-dev file                # the Debian package's dependencies (dpkg-shlibdeps)
    desktop-file-utils           # the menu entry's check
    valgrind                     # memcheck over the connection's and the window's tests
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

# Shared by run.sh and test.sh: installs what is missing and builds.
# shellcheck shell=bash
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages needed to build and run the application.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
    libpng-dev libfontconfig-dev
    qt6-base-dev qt6-declarative-dev qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models
    qml6-module-qtquick qml6-module-qtquick-templates qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-dialogs qml6-module-qtquick-window qml6-module-qt-labs-folderlistmodel
    qt6-image-formats-plugins qt6-svg-dev qtkeychain-qt6-dev libsecret-1-0 fonts-dejavu-core)
# And to run the tests: the fake service's library, a Secret Service for the keychain, a display,
# python3 (its email package reads the multipart bodies the client sends, as an independent parser).
# locales: the data that ensure_comma_locale compiles a locale from.
TEST_PACKAGES=(libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev curl openssl python3 qml6-module-qttest
    gnome-keyring dbus libsecret-tools xvfb xauth xclip locales)

# A locale whose decimal point is a comma, for the tests that prove numbers ignore the process locale.
COMMA_LOCALE="de_DE.UTF-8"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the given Debian packages when any of them is missing.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Compiles COMMA_LOCALE unless it is already installed (locale -a spells it "de_DE.utf8").
ensure_comma_locale() {
    local normalised
    normalised="$(printf '%s' "$COMMA_LOCALE" | sed 's/UTF-8$/utf8/')"
    if ! locale -a 2>/dev/null | grep -qx "$normalised"; then
        echo "Generating the locale $COMMA_LOCALE"
        as_root localedef -i "${COMMA_LOCALE%%.*}" -f UTF-8 "$COMMA_LOCALE"
    fi
}

# The tus peer needs Node.js 20.19 or later (Debian's own nodejs is older).
ensure_node() {
    if ! command -v node >/dev/null 2>&1; then
        echo "Node.js 20.19 or later is needed for the tus test peer; install it first." >&2
        exit 1
    fi
    local v
    v="$(node -p 'process.versions.node')"
    if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a==20&&b>=19)?0:1)'; then
        echo "Node.js $v is too old for the tus test peer: 20.19 or later is needed." >&2
        exit 1
    fi
}

# Installs the tus peer's npm packages, pinned by its lock file.
ensure_tus_peer() {
    ensure_node
    local dir="$ROOT/tests/tus_peer"
    if [ ! -d "$dir/node_modules/@tus/server" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}

# Configures and builds one CMake preset; extra arguments name targets.
build_preset() {
    local preset="$1"; shift
    cmake --preset "$preset" -S "$ROOT" >/dev/null
    if [ "$#" -gt 0 ]; then
        cmake --build "$ROOT/build/$preset" --target "$@"
    else
        cmake --build "$ROOT/build/$preset"
    fi
}

#!/usr/bin/env bash
# Installs the build into a temporary prefix, starts the installed program with
# an empty home, and checks that it found its data and keeps the user's
# categories in the user's data folder.  Usage: install-test.sh BUILD_DIR
set -u
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }
for f in bin/marrowfen-browser libexec/marrowfen-browser/marrowfen-wmf-helper \
         share/applications/marrowfen-browser.desktop share/icons/hicolor/128x128/apps/marrowfen-browser.png \
         share/marrowfen-browser/help/help.htm; do
  [ -e "$tmp/prefix/$f" ] || fail "not installed: $f"
done
ls "$tmp/prefix/share/marrowfen-browser/categories/cosmic/"* >/dev/null 2>&1 || fail "no default category pictures"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$tmp/prefix/share/applications/marrowfen-browser.desktop" || fail "desktop entry"
fi

mkdir -p "$tmp/home/config" "$tmp/home/data"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" QT_QPA_PLATFORM=offscreen \
  timeout 4 "$tmp/prefix/bin/marrowfen-browser" >"$tmp/run.log" 2>&1
rc=$?
[ "$rc" = 124 ] || { cat "$tmp/run.log"; fail "the installed program ended by itself (exit $rc)"; }

cats="$tmp/home/data/Marrowfen Browser/categories.ini"
[ -f "$cats" ] || fail "no categories.ini in the user's data folder"
grep -q "^Cosmic" "$cats" || fail "default categories missing"
grep -q "$tmp/prefix/share/marrowfen-browser/categories/cosmic" "$cats" || fail "categories do not point at the installed pictures"
[ ! -e "$tmp/prefix/bin/categories.ini" ] || fail "categories.ini written beside the installed program"
grep -q "First=False" "$tmp/home/config/Marrowfen Browser/Marrowfen Browser.ini" || fail "settings not written"
echo "installed program: ok"

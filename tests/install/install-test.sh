#!/usr/bin/env bash
# Installs the build into a temporary prefix, starts the installed program with
# an empty home, and checks that it found its data and keeps the user's
# categories in the user's data folder.  Usage: install-test.sh BUILD_DIR
set -u
build=$1
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "cmake --install"; }
for f in bin/marrowfen-browser libexec/marrowfen-browser/marrowfen-wmf-helper \
         share/applications/org.marrowfen.Browser.desktop share/dbus-1/services/org.marrowfen.Browser.service \
         share/icons/hicolor/128x128/apps/marrowfen-browser.png \
         share/marrowfen-browser/help/help.htm; do
  [ -e "$tmp/prefix/$f" ] || fail "not installed: $f"
done
ls "$tmp/prefix/share/marrowfen-browser/categories/cosmic/"* >/dev/null 2>&1 || fail "no default category pictures"
desktop-file-validate "$tmp/prefix/share/applications/org.marrowfen.Browser.desktop" || fail "desktop entry"
grep -q '^Exec=marrowfen-browser %F$' "$tmp/prefix/share/applications/org.marrowfen.Browser.desktop" || fail "desktop entry takes no files"
grep -q '^MimeType=.*inode/directory;' "$tmp/prefix/share/applications/org.marrowfen.Browser.desktop" || fail "desktop entry offers no folders"
# Offered in Open With (GIO, which file managers use) for every type it declares, as soon as it is installed:
# the install brings the desktop's menu cache up to date.
[ -f "$tmp/prefix/share/applications/mimeinfo.cache" ] || fail "no mimeinfo.cache after install"
[ -f "$tmp/prefix/share/icons/hicolor/icon-theme.cache" ] || fail "no icon cache after install"
types=$(sed -n 's/^MimeType=//p' "$tmp/prefix/share/applications/org.marrowfen.Browser.desktop" | tr ';' ' ')
for t in $types; do
  # GIO lists a program only when its command is on the PATH.
  PATH="$tmp/prefix/bin:$PATH" HOME="$tmp/mimehome" XDG_DATA_HOME="$tmp/mimehome" XDG_CONFIG_HOME="$tmp/mimehome" \
    XDG_DATA_DIRS="$tmp/prefix/share:/usr/share" \
    gio mime "$t" >"$tmp/mime.log" 2>&1
  grep -q "org.marrowfen.Browser.desktop" "$tmp/mime.log" || { cat "$tmp/mime.log"; fail "gio mime $t does not offer the program"; }
done
# The session bus starts the program for the desktop entry (DBusActivatable)
# by its installed path, also in a staged install for a package.
grep -qx 'DBusActivatable=true' "$tmp/prefix/share/applications/org.marrowfen.Browser.desktop" || fail "desktop entry not DBusActivatable"
grep -qx "Exec=$tmp/prefix/bin/marrowfen-browser --dbus-service" "$tmp/prefix/share/dbus-1/services/org.marrowfen.Browser.service" \
  || fail "the bus's service file does not start the installed program"
DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr >"$tmp/stage.log" 2>&1 || { cat "$tmp/stage.log"; fail "staged install"; }
grep -qx "Exec=/usr/bin/marrowfen-browser --dbus-service" "$tmp/stage/usr/share/dbus-1/services/org.marrowfen.Browser.service" \
  || fail "a staged install's service file does not name the packaged program"
grep -qx "$tmp/stage/usr/share/dbus-1/services/org.marrowfen.Browser.service" "$build/install_manifest.txt" \
  || fail "the service file is not among the installed files"
appstreamcli validate --no-net "$tmp/prefix/share/metainfo/org.marrowfen.Browser.metainfo.xml" >"$tmp/as.log" 2>&1 \
  || { cat "$tmp/as.log"; fail "metainfo"; }
# Each icon is drawn at its own size: the picture reaches the edges of its
# square (a small picture in a large slot leaves wide transparent margins).
for s in 16 32 48 64 128 256; do
  icon="$tmp/prefix/share/icons/hicolor/${s}x${s}/apps/marrowfen-browser.png"
  [ "$(pngtopnm "$icon" | head -c 20 | sed -n 2p)" = "$s $s" ] || fail "the $s-pixel icon is not $s pixels"
  left=$(pngtopnm -alpha "$icon" | pnmcrop -black -verbose 2>&1 >/dev/null | sed -n 's/.*Cropping \([0-9]*\) pixels* from the left border.*/\1/p')
  [ "${left:-0}" -le $((s / 8)) ] || fail "the $s-pixel icon is a smaller picture in its slot ($left empty columns)"
done

mkdir -p "$tmp/home/config" "$tmp/home/data" "$tmp/home/Pictures"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" QT_QPA_PLATFORM=offscreen \
  timeout 4 "$tmp/prefix/bin/marrowfen-browser" >"$tmp/run.log" 2>&1
rc=$?
[ "$rc" = 124 ] || { cat "$tmp/run.log"; fail "the installed program ended by itself (exit $rc)"; }

cats="$tmp/home/data/Marrowfen Browser/categories.ini"
[ -f "$cats" ] || fail "no categories.ini in the user's data folder"
grep -q "^Cosmic" "$cats" || fail "default categories missing"
grep -q "$tmp/prefix/share/marrowfen-browser/categories/cosmic" "$cats" || fail "categories do not point at the installed pictures"
[ ! -e "$tmp/prefix/bin/categories.ini" ] || fail "categories.ini written beside the installed program"
ini="$tmp/home/config/Marrowfen Browser/Marrowfen Browser.ini"
grep -q "First=False" "$ini" || fail "settings not written"
# A first start of an installed copy opens the user's Pictures folder, not bin/.
grep -qx "LastDir=$tmp/home/Pictures/" "$ini" || { grep LastDir "$ini"; fail "first start did not open the Pictures folder"; }

# From a file manager: a folder given on the command line is the one listed,
# whatever was open last; --help and --version answer without a window.
"$tmp/prefix/bin/marrowfen-browser" --version | grep -qx "marrowfen-browser 2.0.0" || fail "--version"
DISPLAY= "$tmp/prefix/bin/marrowfen-browser" --help | grep -q "FOLDER | PICTURE" || fail "--help"
mkdir -p "$tmp/elsewhere/walls"
cp "$tmp/prefix/share/marrowfen-browser/categories/cosmic/"* "$tmp/elsewhere/walls/"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" QT_QPA_PLATFORM=offscreen \
  timeout 4 "$tmp/prefix/bin/marrowfen-browser" "$tmp/elsewhere/walls" >"$tmp/run2.log" 2>&1
grep -qx "LastDir=$tmp/elsewhere/walls/" "$ini" || { grep LastDir "$ini"; fail "the folder argument was not opened"; }
echo "installed program: ok"

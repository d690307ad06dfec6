#!/usr/bin/env bash
# Retakes docs/main.png: the main window over a sample category with thumbnails
# and a preview, in a neutral folder (/home/robin/Pictures/Backgrounds/Wood)
# that exists only for the shot: a private mount namespace puts an empty /home
# in memory, so neither the machine's folders nor the checkout's path show.
# Run from the checkout, as root (or with unshare's rights):
#   tools/screenshots/main-window.sh
set -u
if [ -z "${MF_SHOT_INSIDE:-}" ]; then
  exec unshare -m env MF_SHOT_INSIDE=1 bash "$0" "$@"
fi
mount -t tmpfs none /home || { echo "cannot mount a private /home" >&2; exit 1; }
source "${A11Y:-../shared/tools/a11y}/lib.sh"
acc_setup
export HOME=/home/robin XDG_CONFIG_HOME=/home/robin/.config XDG_DATA_HOME=/home/robin/.local/share \
  XDG_CACHE_HOME=/home/robin/.cache
pics=$HOME/Pictures/Backgrounds
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$pics"
for d in "$MAIN"/build/categories/*/; do
  name=$(basename "$d")
  cp -r "$d" "$pics/${name^}"
done
acc_ini_write First False
acc_ini_write LastDir "$pics/Wood/"
acc_ini_write Splitter 3300
acc_ini_write AlwaysLoad True
acc_ini_write Width 13500
acc_ini_write Height 10500
acc_ini_write Top 300
acc_ini_write Left 300
acc_start
id=$(acc_wait_main 150) || { echo no main; cat "$ACC_T/app.log"; exit 1; }
sleep 7.5 # the splash closes itself after six seconds
id=$(acc_wait_main 50)
read -r x y w h < <(acc_geom "$id")
# the second row of the file list, right of the tree, below the header
xdotool mousemove $((x + w / 2)) $((y + 150)) click 1
sleep 2
xwd -id "$id" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$MAIN/docs/main.png"
echo "docs/main.png written"

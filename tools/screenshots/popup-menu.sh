# Retakes docs/popup.png: the file list's pop-up menu over the main window, on a private
# X server. Run from the checkout: tools/screenshots/popup-menu.sh
set -u
source "${A11Y:-../shared/tools/a11y}/lib.sh"
acc_setup
acc_ini_write First False
acc_ini_write LastDir "$MAIN/data/categories/cosmic/"
acc_ini_write Width 12000
acc_ini_write Height 8000
acc_ini_write Top 300
acc_ini_write Left 300
acc_start
id=$(acc_wait_main 150) || { echo no main; cat $ACC_T/app.log; exit 1; }
sleep 7.5   # the splash closes itself after six seconds
id=$(acc_wait_main 50)
read x y w h < <(acc_geom $id)
# a right-click on the second row of the file list, on the right of the tree
xdotool mousemove $((x + w/2)) $((y + 120)) click 1; sleep 0.5
xdotool mousemove $((x + w/2)) $((y + 120)) click 3; sleep 0.8
xwd -root -silent | xwdtopnm 2>/dev/null > "$ACC_T/root.pnm"
for wid in $(xdotool search --onlyvisible --pid $ACC_PID 2>/dev/null); do
  [ "$wid" = "$id" ] && continue
  read px py pw ph < <(acc_geom $wid)
  [ "$pw" -gt 20 ] || continue
  xwd -id $wid -silent | xwdtopnm 2>/dev/null > "$ACC_T/pop.pnm"
  pnmpaste "$ACC_T/pop.pnm" $px $py "$ACC_T/root.pnm" > "$ACC_T/root2.pnm" && mv "$ACC_T/root2.pnm" "$ACC_T/root.pnm"
done
pnmcut -left $((x)) -top $((y)) -width $((w)) -height $((h)) "$ACC_T/root.pnm" | pnmtopng > "$MAIN/docs/popup.png"
echo "docs/popup.png written"

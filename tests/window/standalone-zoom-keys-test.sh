#!/usr/bin/env bash
# The Standalone program on a screen of the size given, with a dummy JACK server,
# driven with real X input (xdotool) and measured in screenshots:
#  - zoom: with each stored size the window opens at that size, or at the largest that
#    fits the screen with its frame and keyboard, and the face is drawn at that one
#    scale down to the keyboard; the list offers every size that fits, and each choice
#    resizes the window at once, down and up;
#  - keys from the first moment: with the window merely given the focus (no click), a
#    letter key sounds and Ctrl+Z undoes a change;
#  - keyboard only: Tab and Shift+Tab visit every control in reading order, the Options
#    button first and the on-screen keyboard last, with a ring that stands out; Return on
#    the preset bar opens the preset manager; Return on the zoom icon opens the list,
#    where the arrows, Home and End move a ring from size to size without choosing and
#    Escape closes it; F10 opens the Options menu and Escape closes it; a control's menu
#    opened with Shift+F10 and closed leaves the focus on that control; the arrows,
#    Page Up/Down and Home/End move the focused control.
#   standalone-zoom-keys-test.sh <Standalone program> <corvane_window_test> <screenshot folder> <WxH>
set -u
app="$1"
helper="$2"
shots="$3"
screen="$4"
source "$(dirname "${BASH_SOURCE[0]}")/window-script.sh"
require_tools Xvfb xdotool import convert compare jackd jack_rec jack_lsp sox
screen_w=${screen%x*} screen_h=${screen#*x}
start_xvfb "${screen}x24"
private_home
start_dummy_jack "corvane-zoom-$$"
app_pid="" win=""

# The window's layout in units of the window at 100 %: a one-unit border, the 26-unit
# title bar, the 1024 x 335 face, the 64-unit keyboard, the border.
frame_w=1026 frame_h=427 face_top=27 keys_top=362

# largest: the largest offered size at which the whole window fits the screen
largest=75
for p in 100 125 150 175 200; do
  if [ $(( (frame_w * p + 99) / 100 )) -le "$screen_w" ] && [ $(( (frame_h * p + 99) / 100 )) -le "$screen_h" ]; then largest=$p; fi
done
offered=()
for p in 75 100 125 150 175 200; do [ "$p" -le "$largest" ] && offered+=("$p"); done
echo "screen $screen: the window fits up to $largest %, the list should offer ${offered[*]}"

start_app() {
  start_standalone "$app"
  wait_for_settled_window || fail "the window did not settle"
}

geometry() { window_geometry; }

scale=1
at() { # at UNITS-X UNITS-Y: the screen point of a point of the window
  read -r wx wy _ _ <<<"$(geometry)"
  awk -v x="$1" -v y="$2" -v wx="$wx" -v wy="$wy" -v s="$scale" 'BEGIN { printf "%d %d", wx + x * s, wy + y * s }'
}
click_at() {
  read -r px py <<<"$(at "$1" "$2")"
  xdotool mousemove --sync "$px" "$py" click 1
}
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}

# check_size PERCENT WHAT: the window is PERCENT of its 100 % size, on the screen, and
# the face is drawn at that scale: the keys begin where the face ends (362 units
# down) and are 64 units high, and the face reaches the window's right edge.
check_size() {
  local p="$1" what="$2" x y w h
  read -r x y w h <<<"$(geometry)"
  scale=$(awk -v p="$p" 'BEGIN { print p / 100 }')
  local shot="$shots/standalone_${screen}_${what// /_}.png"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"
  local want_w want_h
  want_w=$(awk -v s="$scale" -v u=$frame_w 'BEGIN { printf "%d", u * s + 0.5 }')
  want_h=$(awk -v s="$scale" -v u=$frame_h 'BEGIN { printf "%d", u * s + 0.5 }')
  if [ $((w - want_w)) -ge -1 ] && [ $((w - want_w)) -le 1 ] && [ $((h - want_h)) -ge -1 ] && [ $((h - want_h)) -le 1 ]; then
    ok "$what: the window is $w x $h, $p % of $frame_w x $frame_h"
  else
    fail "$what: the window is $w x $h, not $want_w x $want_h ($p %)"
  fi
  if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]; then
    ok "$what: the whole window is on the screen"
  else
    fail "$what: the window ($w x $h at $x, $y) leaves the $screen screen"
  fi
  # where the ivory of the white keys begins and ends, across the keyboard (looked for
  # from 20 units above where the keys should begin: a face drawn too small would show
  # its keys from there on)
  local from top bottom
  from=$(awk -v s="$scale" 'BEGIN { printf "%d", 342 * s }')
  # (rows where at least a third of the width is ivory: white keys between black ones)
  read -r top bottom <<<"$(convert "$shot" -crop "$((w - 60))x$((h - from))+30+${from}" +repage \
      -fuzz 4% -fill black +opaque '#F2F1EC' -fill white +opaque black -scale "1x$((h - from))!" -threshold 33% -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,\([0-9]*\):.*#FFFFFF.*/\1/p' | awk -v from="$from" 'NR == 1 { first = $1 } { last = $1 } END { print from + first, from + last }')"
  local face_scale keys_scale
  face_scale=$(awk -v t="$top" 'BEGIN { printf "%.3f", t / 362 }')
  keys_scale=$(awk -v t="$top" -v b="$bottom" 'BEGIN { printf "%.3f", (b - t + 1) / 60 }')
  echo "   $what: the keys begin $top px down and end at $bottom: face scale $face_scale, keys scale $keys_scale"
  # (the keys' outline and shadow keep their pixel widths: their ivory is a few
  # pixels short at large sizes)
  if awk -v f="$face_scale" -v k="$keys_scale" -v s="$scale" 'BEGIN { exit !(f / s > 0.975 && f / s < 1.025 && k / s > 0.92 && k / s < 1.08) }'; then
    ok "$what: the face and the keys are drawn at $p %"
  else
    fail "$what: the face is drawn at $face_scale and the keys at $keys_scale, not $scale"
  fi
  # no empty band at the right: the face's panel colour right of Vox 4's level fader
  local edge
  edge=$(convert "$shot" -crop "1x1+$(awk -v w="$w" -v s="$scale" 'BEGIN { printf "%d", w - 3 * s }')+$(awk -v s="$scale" 'BEGIN { printf "%d", 200 * s }')" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}')
  case "$edge" in \#2B2E31|\#2b2e31) fail "$what: an empty band at the window's right edge" ;; *) ok "$what: the face reaches the right edge ($edge)" ;; esac
}

# width_is PERCENT: the window is PERCENT of its 100 % width (to a pixel)
width_is() {
  local w want
  read -r _ _ w _ <<<"$(geometry)"
  want=$(awk -v p="$1" -v u=$frame_w 'BEGIN { printf "%d", u * p / 100 + 0.5 }')
  [ $((w - want)) -ge -1 ] && [ $((w - want)) -le 1 ]
}

# offered_sizes: how many rows the open list shows (black rows of 26 units)
offered_sizes() {
  local n=0 row colour
  for row in 0 1 2 3 4 5; do
    colour=$(pixel $(at $((1 + 7 + 4)) $((27 + 7 + 26 * row + 13))))
    case "$colour" in \#2[0-9A-Fa-f]2[0-9A-Fa-f]2[0-9A-Fa-f]|\#1*|\#0*) n=$((n + 1)) ;; *) break ;; esac
  done
  echo "$n"
}

echo "== zoom stored at start-up"
for stored in 75 100 125 150 175 200; do
  "$helper" --store-zoom "$settings" "$stored" || { echo "FAIL could not write the settings file"; exit 1; }
  start_app
  expected=$stored
  [ "$expected" -gt "$largest" ] && expected=$largest
  check_size "$expected" "stored $stored"
  quit_app
done

echo "== each size from the list, down and up"
"$helper" --store-zoom "$settings" 100
start_app
current=100
[ "$current" -gt "$largest" ] && current=$largest
order=()
for ((i = ${#offered[@]} - 1; i >= 0; i--)); do order+=("${offered[i]}"); done
order+=("${offered[@]}")
for p in "${order[@]}"; do
  scale=$(awk -v p="$current" 'BEGIN { print p / 100 }')
  click_at $((1 + 7 + 8)) $((27 + 7 + 8))
  wait_until 30 eval '[ "$(offered_sizes)" -gt 0 ]'
  n=$(offered_sizes)
  [ "$n" = "${#offered[@]}" ] && ok "at $current % the list offers ${#offered[@]} sizes" \
                              || fail "at $current % the list offers $n sizes, not ${#offered[@]}"
  for index in "${!offered[@]}"; do [ "${offered[index]}" = "$p" ] && break; done
  click_at $((1 + 7 + 40)) $((27 + 7 + 26 * index + 13))
  wait_until 50 eval '[ "$(offered_sizes)" -eq 0 ]' # the list closed
  wait_until 50 width_is "$p" && wait_for_settled_window 30
  current=$p
  check_size "$p" "chose $p from $(awk -v s="$scale" 'BEGIN { print s * 100 }')"
done
quit_app

# The rest at the largest size that fits.
echo "== keys from the first moment"
"$helper" --store-zoom "$settings" "$largest"
scale=$(awk -v p="$largest" 'BEGIN { print p / 100 }')
start_app
# a letter, with the window given the focus and nothing clicked
xdotool windowfocus --sync "$win"
rm -f "$work/rec.wav"
jack_rec -f "$work/rec.wav" -d 2 -b 16 Corvane:out_1 Corvane:out_2 >"$work/rec.log" 2>&1 &
rec=$!
pids+=($rec)
wait_for_recorder || fail "the recorder did not connect"
xdotool keydown h
sleep 1 # the note is held for a second
xdotool keyup h
for _ in $(seq 50); do kill -0 "$rec" 2>/dev/null || break; sleep 0.1; done
wait "$rec" 2>/dev/null
sox "$work/rec.wav" -n stat >"$work/stat" 2>&1
peak=$(awk '/Maximum amplitude/ { print $3 }' "$work/stat")
awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' && ok "with no click, the letter H sounds (peak $peak)" \
                                                || fail "with no click, the letter H gave no sound (peak $peak)"

# Ctrl+Z: Tab past the Options button to Vox 1's wave selector, Home (or End, when the
# start-up sound already has the first shape) changes its shape, Shift+Tab back to the
# keyboard, Ctrl+Z: the selector shows its first shape again
read -r sx sy <<<"$(at $((1 + 38)) $((27 + 14)))"
side=$(awk -v s="$scale" 'BEGIN { printf "%d", 65 * s }')
selector() { import -window root -crop "${side}x${side}+${sx}+${sy}" "$work/$1.png"; }
selector before
shot_of_selector() { import -window root -crop "${side}x${side}+${sx}+${sy}" "$1"; }
xdotool key --delay 150 Tab Tab Home
# the ring shows at once; the shape changes too unless it was already the first
wait_for_new_picture shot_of_selector "$work/moved.png" "$work/before.png" 20
wait_until 10 eval 'selector moved; [ "$(compare -metric AE "$work/before.png" "$work/moved.png" null: 2>&1 | cut -d" " -f1)" -gt 500 ]'
moved=$(compare -metric AE "$work/before.png" "$work/moved.png" null: 2>&1)
if [ "${moved%% *}" -le 500 ]; then
  xdotool key End
  wait_until 30 eval 'selector moved; [ "$(compare -metric AE "$work/before.png" "$work/moved.png" null: 2>&1 | cut -d" " -f1)" -gt 500 ]'
fi
xdotool key --delay 150 shift+Tab shift+Tab
# the ring leaves the selector, its new shape stays
wait_for_new_picture shot_of_selector "$work/changed.png" "$work/moved.png"
xdotool key --delay 150 ctrl+z
# back to the first shape once the value read-out of the change has faded
wait_until 50 eval 'selector undone; [ "$(compare -metric AE "$work/before.png" "$work/undone.png" null: 2>&1 | cut -d" " -f1)" -lt 50 ]'
selector undone
import -window root "$shots/standalone_${screen}_undo.png"
changed=$(compare -metric AE "$work/before.png" "$work/changed.png" null: 2>&1)
undone=$(compare -metric AE "$work/before.png" "$work/undone.png" null: 2>&1)
echo "   wave selector: $changed pixels changed by Up, $undone differ after Ctrl+Z"
if [ "${changed%% *}" -gt 500 ] && [ "${undone%% *}" -lt $(( ${changed%% *} / 10 )) ]; then ok "with no click, Ctrl+Z undoes a change"
else fail "Ctrl+Z with no click (changed $changed, after undo $undone)"; fi

echo "== keyboard only"
# ring_box SHOT: the bounding box (W H X Y, in window units) of the focus ring: the
# largest patch of pixels of its two tones (#101418, white) among those that differ
# on the face from the picture with the focus on the keyboard; empty when there is
# none of more than a few pixels (a repainted digit differs in a pixel or two)
ring_box() {
  local fx fy fw fh
  # the title bar (the Options button) and the face
  fx=1 fy=0
  fw=$(awk -v s="$scale" 'BEGIN { printf "%d", 1024 * s }') fh=$(awk -v s="$scale" 'BEGIN { printf "%d", 362 * s }')
  convert "$work/keyboard_focus.png" "$1" -compose difference -composite -threshold 12% "$work/changed.png"
  convert "$1" -fuzz 25% -fill white -opaque '#101418' -fill black +opaque white "$work/dark.png"
  convert "$1" -fuzz 25% -fill black +opaque white "$work/white.png"
  convert "$work/dark.png" "$work/white.png" -compose lighten -composite "$work/tones.png"
  convert "$work/changed.png" "$work/tones.png" -compose multiply -composite -crop "${fw}x${fh}+${fx}+${fy}" +repage \
      -colorspace gray -threshold 50% -morphology Dilate Square:1 -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '/gray\(255\)/ && $4 > best && $4 >= 60 { best = $4; box = $2 } END { print box }' | tr 'x+' '  ' |
    awk -v s="$scale" 'NF == 4 { printf "%d %d %d %d", ($1 - 2) / s, ($2 - 2) / s, 1 + ($3 + 1) / s, ($4 + 1) / s }'
}
# contrast_check SHOT BOX NAME: the ring stands out at least 3:1 against what is just
# outside it, left and right of its middle, with its dark band or its white line
luminance() { # #rrggbb -> relative luminance
  awk -v r=$((16#${1:1:2})) -v g=$((16#${1:3:2})) -v b=$((16#${1:5:2})) \
    'function lin(v) { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
     BEGIN { printf "%.5f", 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b) }'
}
contrast_check() {
  local shot="$1" name="$3" bw bh bx by x y side px py c l best
  read -r bw bh bx by <<<"$2"
  x=0 y=0
  for side in left right; do
    if [ $side = left ]; then px=$(awk -v x="$x" -v b="$bx" -v s="$scale" 'BEGIN { printf "%d", x + b * s - 2 }')
    else px=$(awk -v x="$x" -v b="$bx" -v w="$bw" -v s="$scale" 'BEGIN { printf "%d", x + (b + w) * s + 2 }'); fi
    py=$(awk -v y="$y" -v b="$by" -v h="$bh" -v s="$scale" 'BEGIN { printf "%d", y + (b + h / 2) * s }')
    c=$(convert "$shot" -crop "1x1+$px+$py" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}')
    l=$(luminance "$c")
    best=$(awk -v l="$l" -v d="$(luminance '#101418')" 'BEGIN { a = (l + 0.05) / (d + 0.05); b = 1.05 / (l + 0.05); printf "%.1f", (a > b ? a : b) }')
    if awk -v b="$best" 'BEGIN { exit !(b < 3) }'; then fail "$name: the ring stands out only $best:1 against $c at its $side"; fi
    contrasts="$contrasts $best"
  done
}
contrasts=""

# the stops Tab should make, by the area each is in: x-min x-max y-min y-max in window units
# (from the keyboard, where the focus starts, Tab goes round to the Options button)
stops=("8 68 0 27 options")
for v in 0 1 2 3; do
  for part in "38 103 41 106" "38 103 115 145" "41 103 153 165" "46 128 173 362" "14 40 235 298"; do
    read -r a b c d <<<"$part"
    stops+=("$((a + 128 * v)) $((b + 128 * v)) $c $d Vox$((v + 1))")
  done
done
for h in A D S R; do stops+=("513 923 27 166 envelope-$h"); done
for e in chorus rate mode reverb; do stops+=("513 923 164 304 effects-$e"); done
stops+=("818 923 275 362 drive" "923 1026 100 362 output" "513 800 300 362 preset-bar" "1 40 27 70 zoom" "1 1026 362 427 keyboard")
xdotool windowfocus --sync "$win"
# grab FILE: a picture of the window alone
read -r gx gy gw gh <<<"$(geometry)"
grab() { import -window root -crop "${gw}x${gh}+${gx}+${gy}" +repage "$1"; }
# the read-outs of earlier changes fade
wait_for_still_picture grab "$work/keyboard_focus.png" || fail "the window never came to rest"
previous="$work/keyboard_focus.png"
visited=""
for i in "${!stops[@]}"; do
  xdotool key Tab
  shot="$work/tab$i.png"
  wait_for_new_picture grab "$shot" "$previous" || echo "   Tab $((i + 1)) changed nothing in the window"
  previous="$shot"
  read -r a b c d name <<<"${stops[i]}"
  box=$(ring_box "$shot")
  if [ "$name" = keyboard ]; then
    # back on the keyboard: the face as it was, the keyboard with its ring
    [ -z "$box" ] && box="1024 64 1 362" || box="nothing: the face still differs at $box"
  fi
  read -r bw bh bx by <<<"$box"
  [ -n "$box" ] && [ "$name" != keyboard ] && contrast_check "$shot" "$box" "$name"
  if [ -n "$box" ] && awk -v bx="$bx" -v by="$by" -v bw="$bw" -v bh="$bh" -v a="$a" -v b="$b" -v c="$c" -v d="$d" \
       'BEGIN { cx = bx + bw / 2; cy = by + bh / 2; exit !(cx >= a && cx <= b && cy >= c && cy <= d) }'; then
    visited="$visited $name"
  else
    fail "Tab stop $((i + 1)) should be $name (units x $a..$b, y $c..$d); the ring is at: ${box:-nowhere}"
    cp "$shot" "$shots/standalone_${screen}_tab$((i + 1))_wrong.png"
  fi
  case "$name" in Vox1) [ "$i" = 4 ] && cp "$shot" "$shots/standalone_${screen}_tab_vox1_level.png" ;;
                  options|preset-bar|keyboard|envelope-A|effects-chorus) cp "$shot" "$shots/standalone_${screen}_tab_$name.png" ;; esac
done
echo "   Tab visited:$visited"
echo "   the ring's contrast against its surroundings at each stop (left, right):$contrasts"
[ "$(echo $visited | wc -w)" = "${#stops[@]}" ] && ok "Tab visits all ${#stops[@]} stops in reading order, each with a ring"

# Shift+Tab goes back the same way: from the keyboard to the zoom icon and the preset bar
xdotool key shift+Tab
wait_for_new_picture grab "$work/back1.png" "$previous"
xdotool key shift+Tab
wait_for_new_picture grab "$work/back2.png" "$work/back1.png"
read -r _ _ bx by <<<"$(ring_box "$work/back1.png")"
read -r _ _ cx cy <<<"$(ring_box "$work/back2.png")"
if [ "${bx:-999}" -lt 40 ] && [ "${by:-999}" -lt 70 ] && [ "${cx:-0}" -gt 500 ] && [ "${cy:-0}" -gt 290 ]; then
  ok "Shift+Tab goes back to the zoom icon, then the preset bar"
else fail "Shift+Tab from the keyboard: the ring at ($bx, $by), then ($cx, $cy)"; fi

# Return on the preset bar opens the preset manager over the envelope and effects
xdotool key Return
read -r px py <<<"$(at $((1 + 512 + 100)) $((27 + 200)))"
manager_open() { manager=$(pixel "$px" "$py"); case "$manager" in \#2[0-9A-Fa-f]2[0-9A-Fa-f]2[0-9A-Fa-f]|\#1*|\#0*) return 0 ;; esac; return 1; }
wait_until 50 manager_open
import -window root "$shots/standalone_${screen}_preset_manager.png"
case "$manager" in \#2[0-9A-Fa-f]2[0-9A-Fa-f]2[0-9A-Fa-f]|\#1*|\#0*) ok "Return on the preset bar opens the preset manager ($manager)" ;;
                   *) fail "Return on the preset bar did not open the preset manager ($manager)" ;; esac
xdotool key Escape
wait_until 50 eval '! manager_open' || fail "Escape did not close the preset manager"

# ring_at SHOT X-MIN X-MAX Y-MIN Y-MAX: the ring's middle lies in that area (window units)
ring_at() {
  local bw bh bx by
  read -r bw bh bx by <<<"$(ring_box "$1")"
  [ -n "${bx:-}" ] && awk -v bx="$bx" -v by="$by" -v bw="$bw" -v bh="$bh" -v a="$2" -v b="$3" -v c="$4" -v d="$5" \
    'BEGIN { cx = bx + bw / 2; cy = by + bh / 2; exit !(cx >= a && cx <= b && cy >= c && cy <= d) }'
}

# The zoom list from the keyboard: Tab from the preset bar to the icon, Return opens the
# list with the ring on the size in use; Home, Down to the last size, Up and End move it
# (each row's ring: its white line, which nothing else in the dark list is); Escape
# closes the list with the size unchanged and the ring back on the icon.
n=${#offered[@]}
list_row() { # list_row SHOT: the row of the open list with the ring's white line, -1 for none
  local lx ly lw lh count box
  read -r lx ly <<<"$(at 8 34)"
  lw=$(awk -v s="$scale" 'BEGIN { printf "%d", 80 * s }')
  lh=$(awk -v s="$scale" -v n="$n" 'BEGIN { printf "%d", 26 * n * s }')
  convert "$1" -crop "${lw}x${lh}+${lx}+${ly}" +repage -fuzz 2% -fill black +opaque white "$work/list_white.png"
  count=$(convert "$work/list_white.png" -format '%[fx:int(mean * w * h + 0.5)]' info:)
  if [ "${count:-0}" -lt 8 ]; then echo -1; return; fi
  box=$(convert "$work/list_white.png" -format '%@' info:)
  awk -v b="$box" -v s="$scale" 'BEGIN { split(b, p, /[x+]/); printf "%d", (p[4] + p[2] / 2) / s / 26 }'
}
read -r _ _ before_w before_h <<<"$(geometry)"
xdotool key Tab
sleep 0.3
xdotool key Return
sleep 0.8
walk=("Return:$((n - 1))" "Home:0")
for ((r = 1; r < n; r++)); do walk+=("Down:$r"); done
walk+=("Down:$((n - 1))" "Up:$((n > 1 ? n - 2 : 0))" "End:$((n - 1))") # one size alone: Up stays on it
walked=""
for step in "${walk[@]}"; do
  key="${step%%:*}" want="${step#*:}"
  [ "$key" != Return ] && { xdotool key "$key"; sleep 0.3; }
  import -window root "$work/list.png"
  got=$(list_row "$work/list.png")
  if [ "$got" = "$want" ]; then walked="$walked $key>$got"
  else fail "zoom list: after $key the ring is on row $got, not $want"; cp "$work/list.png" "$shots/standalone_${screen}_zoom_list_$key.png"; fi
done
echo "   zoom list:$walked"
cp "$work/list.png" "$shots/standalone_${screen}_zoom_list_keys.png"
xdotool key Escape
sleep 0.8
grab "$work/after_list.png"
read -r _ _ after_w after_h <<<"$(geometry)"
if [ "$after_w" = "$before_w" ] && [ "$after_h" = "$before_h" ] && ring_at "$work/after_list.png" 1 40 0 70; then
  ok "the zoom list: Return opens it on the size in use, the arrows, Home and End move the ring through all $n sizes, Escape closes it unchanged with the ring on the icon"
else fail "after Escape in the zoom list: the window is $after_w x $after_h (was $before_w x $before_h), the ring at $(ring_box "$work/after_list.png")"; fi

# F10 opens the Options menu below its button (the area below it changes) and Escape
# closes it, leaving the focus where it was (the zoom icon)
read -r ox oy <<<"$(at 8 27)"
mw=$(awk -v s="$scale" 'BEGIN { printf "%d", 160 * s }') mh=$(awk -v s="$scale" 'BEGIN { printf "%d", 100 * s }')
import -window root -crop "${mw}x${mh}+${ox}+${oy}" +repage "$work/menu_before.png"
below_options() { # below_options NAME: how many pixels below the button differ from before
  import -window root -crop "${mw}x${mh}+${ox}+${oy}" +repage "$work/$1.png"
  compare -metric AE -fuzz 5% "$work/menu_before.png" "$work/$1.png" null: 2>&1 | awk '{ print int($1) }'
}
# (on a busy machine the menu takes a moment to appear and to go: waited for, up to 5 s)
xdotool key F10
for _ in $(seq 25); do opened=$(below_options menu_open); [ "${opened:-0}" -gt $((mw * mh / 4)) ] && break; sleep 0.2; done
cp "$work/menu_open.png" "$shots/standalone_${screen}_options_menu.png"
sleep 0.3
xdotool key Escape
for _ in $(seq 25); do closed=$(below_options menu_closed); [ "${closed:-999999}" -lt $((mw * mh / 50)) ] && break; sleep 0.2; done
sleep 0.3
grab "$work/after_menu.png"
echo "   Options menu: $opened pixels below the button change with F10, $closed differ after Escape"
if [ "${opened:-0}" -gt $((mw * mh / 4)) ] && [ "${closed:-999999}" -lt $((mw * mh / 50)) ] && ring_at "$work/after_menu.png" 1 40 0 70; then
  ok "F10 opens the Options menu, Escape closes it and the focus stays where it was"
else fail "F10 and Escape: opened $opened, closed $closed, the ring at $(ring_box "$work/after_menu.png")"; fi

# A control's menu from the keys: Tab on to Vox 1's level fader (zoom -> keyboard ->
# Options -> wave, semitones, fine, level), Shift+F10 opens its menu, Escape closes it,
# and the ring is still on the fader (not on the window's first control)
xdotool key --delay 120 Tab Tab Tab Tab Tab Tab
sleep 0.3
xdotool key shift+F10
sleep 0.8
import -window root "$shots/standalone_${screen}_control_menu.png"
xdotool key Escape
sleep 0.6
grab "$work/after_control_menu.png"
if ring_at "$work/after_control_menu.png" 46 128 173 362; then
  ok "Shift+F10 opens a control's menu and, closed, it leaves the ring on that control"
else fail "after a control's menu the ring is at $(ring_box "$work/after_control_menu.png"), not on Vox 1's level"
  cp "$work/after_control_menu.png" "$shots/standalone_${screen}_after_control_menu_wrong.png"; fi

# Vox 1's level fader from the keyboard (it has the keys since its menu above closed):
# Home, End, Page Down, Down. What changes
# between two of them spans the thumb and its move: the ends are furthest apart, a
# coarse step (a tenth) further than a fine one
read -r fx fy <<<"$(at $((1 + 45)) $((27 + 146)))"
fw=$(awk -v s="$scale" 'BEGIN { printf "%d", 83 * s }')
fh=$(awk -v s="$scale" 'BEGIN { printf "%d", 189 * s }')
fader_shot() { import -window root -crop "${fw}x${fh}+${fx}+${fy}" "$1"; }
# the ring is on it since its menu closed; each picture is taken once the read-out a
# change shows has faded, so that only the thumb's place differs between two of them
wait_for_still_picture fader_shot "$work/fader_focused.png" || echo "   the fader did not keep still"
states=()
last="$work/fader_focused.png"
for key in Home End Page_Down Down; do
  xdotool key "$key"
  wait_for_new_picture fader_shot "$work/fader_$key.png" "$last" 20 || echo "   $key changed nothing in the fader"
  wait_for_still_picture fader_shot "$work/fader_$key.png" || echo "   the fader did not keep still after $key"
  last="$work/fader_$key.png"
  states+=("$work/fader_$key.png")
done
cp "$work/fader_Down.png" "$shots/standalone_${screen}_fader_keys.png"
moved() { # the height of what differs between two pictures of the fader
  convert "$1" "$2" -compose difference -composite -threshold 8% -trim -format '%h' info: 2>/dev/null
}
ends=$(moved "${states[0]}" "${states[1]}")
coarse=$(moved "${states[1]}" "${states[2]}")
fine=$(moved "${states[2]}" "${states[3]}")
echo "   level fader: Home to End changes $ends rows, End to Page Down $coarse, Page Down to Down $fine"
if [ "${ends:-0}" -gt "${coarse:-0}" ] && [ "${coarse:-0}" -gt "${fine:-0}" ] && [ "${fine:-0}" -gt 1 ]; then
  ok "Home, End, Page Down and Down move the focused fader to its ends, a coarse and a fine step"
else fail "the fader's moves: Home to End $ends rows, End to Page Down $coarse, Page Down to Down $fine"; fi

quit_app
# On a busy machine the dummy JACK server drops a client it has waited on for its
# 5 s timeout, and the framework asserts on that notice and on the device it opens
# again: those are told, not failed (the audio path has tests of its own, see
# StandalonePlaysUnderJack). Any other assertion fails.
audio_side="juce_linux_JackAudio.cpp|juce_AudioProcessor.cpp"
if grep "JUCE Assertion failure" "$work/app.log" | grep -Eqv "$audio_side"; then
  fail "framework assertions while running:"; grep "JUCE Assertion failure" "$work/app.log" | sort | uniq -c
elif grep -q "JUCE Assertion failure" "$work/app.log"; then
  echo "note the JACK server dropped the program:"; grep "JUCE Assertion failure" "$work/app.log" | sort | uniq -c
fi
[ "$failures" -eq 0 ] && echo "PASS on $screen: the zoom resizes the window, the keys work at once, Tab reaches every control"
[ "$failures" -eq 0 ]

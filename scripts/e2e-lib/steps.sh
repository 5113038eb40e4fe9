# Steps of the end-to-end checks, sourced by scripts/e2e for each check (scripts/e2e-checks/NAME).
# The runner sets BIN (the editor), OUT (this check's folder, with a throwaway home in it) and
# DISPLAY (a virtual display of this check's own). A check drives the real editor with real input
# events: it finds widgets by object name through the editor's widget probe, clicks their centres
# and waits for conditions, never for a fixed time.
#
# Deadlines: E2E_TIMEOUT seconds for one condition (default 60; slow builds raise it).

E2E_TIMEOUT=${E2E_TIMEOUT:-60}
E2E_START=$SECONDS
PROBE_SOCKET="$OUT/home/run/widget-probe"
APP=""

# ---- Reporting

shot() { import -window root "$OUT/$1.png" && echo "screenshot $OUT/$1.png ($((SECONDS - E2E_START)) s)"; }
fail() {
  echo "FAIL: $*" >&2
  shot failure >/dev/null 2>&1 || true
  [[ -n "$APP" ]] && probe widgets >"$OUT/failure-widgets.txt" 2>/dev/null
  exit 1
}
pass() { echo "PASS: $*"; }

# ---- Waiting

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds; fails the check with
# DESCRIPTION when it has not succeeded within the deadline.
wait_until() {
  local what=$1; shift
  local end=$((SECONDS + E2E_TIMEOUT))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || fail "$what (waited ${E2E_TIMEOUT} s)"
    [[ -z "$APP" ]] || kill -0 "$APP" 2>/dev/null || fail "$what: the editor has ended"
    sleep 0.1
  done
}

# ---- The editor

# start_editor [ARG...]: starts the editor with the throwaway home and waits until its window is
# shown; E2E_WINDOW (default 1300x860) is the window's size, at the screen's top left, or "default"
# for the size and place the editor chooses itself.
start_editor() {
  rm -f "$PROBE_SOCKET"
  LUMIVANE_WIDGET_PROBE="$PROBE_SOCKET" "$BIN" "$@" >>"$OUT/lumivane.log" 2>&1 &
  APP=$!
  wait_until "the editor window did not appear" has editorWindow
  local size=${E2E_WINDOW:-1300x860}
  local win
  win=$(xdotool search --onlyvisible --pid "$APP" --class lumivane 2>/dev/null | head -1 || true)
  [[ -n "$win" ]] || win=$(xdotool search --onlyvisible --pid "$APP" 2>/dev/null | head -1 || true)
  [[ -n "$win" ]] || fail "no X window of the editor"
  EDITOR_WINDOW=$win
  [[ "$size" != default ]] || return 0
  resize_editor "${size%x*}" "${size#*x}"
  xdotool windowmove "$win" 0 0
  wait_until "the window did not move to the top left" window_at 0 0
}
# resize_editor W H: sizes the editor window and waits until its widgets have the size.
resize_editor() {
  xdotool windowsize "$EDITOR_WINDOW" "$1" "$2"
  wait_until "the window did not take the size $1x$2" window_size_is "$1" "$2"
}
window_at() { [[ "$(geometry editorWindow | cut -d' ' -f1-2)" == "$1 $2" ]]; }
window_size_is() { [[ "$(geometry editorWindow | cut -d' ' -f3-4)" == "$1 $2" ]]; }


# quit_editor [discard]: ends the editor with File > Quit and waits for it to end; with "discard"
# it answers Don't Save when asked about unsaved changes.
quit_editor() {
  menu FileMenu closeApplication
  if [[ "${1:-}" == discard ]]; then
    wait_until "no question about the unsaved changes" has button "Don't Save"
    click button "Don't Save"
  fi
  local end=$((SECONDS + E2E_TIMEOUT))
  while kill -0 "$APP" 2>/dev/null; do
    ((SECONDS < end)) || fail "the editor did not end"
    sleep 0.1
  done
  APP=""
}

stop_editor() {
  [[ -n "$APP" ]] || return 0
  kill "$APP" 2>/dev/null || true
  wait "$APP" 2>/dev/null || true
  APP=""
}

# in_background PID: a helper the check started (a server), ended with the check.
BACKGROUND=()
in_background() { BACKGROUND+=("$1"); }
# private_keyring: a session bus of the check's own with an unlocked keyring on it, for the editors
# started after it (the keychain needs one); ended with the check.
private_keyring() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS=${out%%$'\n'*}
  in_background "${out##*$'\n'}"
  printf e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || fail "no keyring"
}
# at_end COMMAND [ARG...]: runs the command when the check ends, however it ends.
AT_END=()
at_end() { AT_END+=("$(printf '%q ' "$@")"); }
# The runner's exit trap: the editor, the helpers, then what the check asked for.
end_check() {
  stop_editor
  local pid cmd
  for pid in "${BACKGROUND[@]}"; do kill "$pid" 2>/dev/null || true; done
  for cmd in "${AT_END[@]}"; do eval "$cmd" || true; done
}

# ---- Widgets

probe() { "$PROBE_BIN" "$PROBE_SOCKET" "$1"; }

# (The filters read the whole answer: one that stopped early would break the probe's pipe.)
# row NAME [TEXT]: the probe's first line for a visible widget (or menu action) of that object
# name, and of that text when given: path, x, y, w, h, enabled, class, text (tabs between). The
# path holds the names of the named widgets above it: NAME may be "firstSlider/valueTextField".
row() {
  probe widgets | awk -F'\t' -v n="$1" -v t="${2-}" -v any="${2+x}" '
    function named(p) { return p == n || substr(p, length(p) - length(n)) == "/" n }
    !found && named($1) && (any == "" || $8 == t) { print; found = 1 } END { exit !found }'
}
has() { row "$@" >/dev/null; }
hasnt() { ! has "$@"; }
geometry() { row "$@" | awk -F'\t' '{ print $2, $3, $4, $5 }'; }
enabled() { [[ "$(row "$@" | cut -f6)" == 1 ]]; }
# checked NAME [TEXT]: a checkable button that is on (a lit tool button).
checked() { [[ "$(row "$@" | cut -f9)" == 1 ]]; }
# panel_narrower NAME WIDTH: the widget is narrower than WIDTH.
panel_narrower() { local w; w=$(geometry "$1" | cut -d' ' -f3) && [[ -n "$w" ]] && ((w < $2)); }
text_of() { row "$1" | cut -f8; }
# text_starting NAME PREFIX: the whole text of the first widget of that name whose text starts with
# PREFIX (a list row that shows more than its name).
text_starting() {
  probe widgets | awk -F'\t' -v n="$1" -v p="$2" '
    !found && ($1 == n || substr($1, length($1) - length(n)) == "/" n) && index($8, p) == 1 { print $8; found = 1 }
    END { exit !found }'
}
# text_is NAME TEXT: the widget shows exactly TEXT.
text_is() { [[ "$(text_of "$1")" == "$2" ]]; }
# count_of NAME: how many visible widgets have that name.
count_of() {
  probe widgets | awk -F'\t' -v n="$1" '$1 == n || substr($1, length($1) - length(n)) == "/" n { c++ } END { print c + 0 }'
}

# point NAME PX PY [TEXT]: the screen point at PX %, PY % of the widget.
point() {
  local x y w h
  read -r x y w h < <(geometry "$1" ${4+"$4"}) || return 1
  [[ -n "$w" ]] || return 1
  echo $((x + w * $2 / 100)) $((y + h * $3 / 100))
}

# still NAME: the widget has the same place in two looks a moment apart (a panel has slid in).
still() {
  local a b
  a=$(geometry "$@") || return 1
  sleep 0.15
  b=$(geometry "$@") || return 1
  [[ "$a" == "$b" ]]
}

# idle: no background work runs in the editor and what it was handed has been handled.
idle() { [[ "$(probe idle)" == 1 ]]; }
wait_idle() { wait_until "the editor did not settle" idle; }

# ---- Input

# pointer_to X Y: moves the pointer to a screen point and waits until it is there. xdotool's own
# wait is for the pointer to leave where it was: asked for the point it is already at, it waits
# 15 s, so a second click on the same button goes without the move.
pointer_to() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  [[ "$X $Y" == "$1 $2" ]] || xdotool mousemove --sync "$1" "$2"
}

# click NAME [TEXT]: waits until the widget is shown, enabled and in place, and clicks its centre.
click() {
  wait_until "no enabled widget '$1'${2+ '$2'}" enabled "$@"
  wait_until "'$1' kept moving" still "$@"
  click_at "$1" 50 50 ${2+"$2"}
}
# click_at NAME PX PY [TEXT]: clicks at PX %, PY % of the widget.
click_at() {
  local x y
  read -r x y < <(point "$@") || fail "no widget '$1'"
  pointer_to "$x" "$y"
  xdotool click 1
}
# hold NAME: presses the left button over the widget's centre and keeps it down; let_go lets it go.
hold() {
  wait_until "no enabled widget '$1'" enabled "$1"
  local x y
  read -r x y < <(point "$1" 50 50) || fail "no widget '$1'"
  pointer_to "$x" "$y"
  xdotool mousedown 1
}
let_go() { xdotool mouseup 1; }
# click_last NAME: clicks the last widget of that name, the one shown over the others.
click_last() {
  local x y w h
  read -r x y w h < <(probe widgets | awk -F'\t' -v n="$1" '$1 == n || substr($1, length($1) - length(n)) == "/" n { r = $2 " " $3 " " $4 " " $5 } END { print r }')
  [[ -n "$h" ]] || fail "no widget '$1'"
  pointer_to $((x + w / 2)) $((y + h / 2))
  xdotool click 1
}
double_click_at() {
  local x y
  read -r x y < <(point "$@") || fail "no widget '$1'"
  pointer_to "$x" "$y"
  xdotool click --repeat 2 --delay 80 1
}
# drag NAME PX0 PY0 PX1 PY1 [STEPS]: a left-button drag across the widget, in steps.
drag() {
  local x0 y0 x1 y1 n=${6:-24} i
  read -r x0 y0 < <(point "$1" "$2" "$3") || fail "no widget '$1'"
  read -r x1 y1 < <(point "$1" "$4" "$5") || fail "no widget '$1'"
  pointer_to "$x0" "$y0"
  xdotool mousedown 1
  for ((i = 1; i <= n; i++)); do
    pointer_to $((x0 + (x1 - x0) * i / n)) $((y0 + (y1 - y0) * i / n))
  done
  xdotool mouseup 1
}
# wheel NAME UP|DOWN [TIMES]: turns the wheel over the widget's centre.
wheel() {
  local x y
  read -r x y < <(point "$1" 50 50) || fail "no widget '$1'"
  pointer_to "$x" "$y"
  xdotool click --repeat "${3:-1}" --delay 50 "$([[ $2 == UP ]] && echo 4 || echo 5)"
}
key() { xdotool key "$@"; }
type_text() { xdotool type --delay 30 "$1"; }
# set_field NAME TEXT: clicks into a text field, replaces what it holds with TEXT (no Return).
set_field() {
  click "$1"
  wait_until "'$1' did not take the focus" true
  xdotool key ctrl+a BackSpace
  type_text "$2"
  wait_until "'$1' does not show '$2'" text_is "$1" "$2"
}
# menu MENU ITEM: opens a menu of the menu bar (its object name, e.g. FileMenu) and picks an item
# (the action's object name).
menu() {
  click "$1"
  wait_until "the menu '$1' has no item '$2'" has "$2"
  click "$2"
  wait_until "the menu '$1' did not close" menu_closed "$2"
}
# An item that ends the editor closes its menu too.
menu_closed() { ! kill -0 "$APP" 2>/dev/null || hasnt "$1"; }

# ---- The screen

# pixel X Y: the screen's colour at a point, as "r g b" (0-255).
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    awk 'NR == 2 { gsub(/[()]/, " "); split($2, c, ","); printf "%d %d %d\n", c[1], c[2], c[3] }'
}
# widget_pixel NAME PX PY: the screen's colour at PX %, PY % of the widget.
widget_pixel() { local x y; read -r x y < <(point "$@") || return 1; pixel "$x" "$y"; }
# look NAME: a signature of what the widget shows on the screen (compare two to see a change).
look() {
  local x y w h
  read -r x y w h < <(geometry "$@") || return 1
  import -window root -crop "${w}x${h}+$x+$y" +repage rgb:- 2>/dev/null | md5sum | cut -c1-32
}
# looks_unlike NAME SIGNATURE: the widget no longer shows what it showed.
looks_unlike() { local now; now=$(look "$1") && [[ "$now" != "$2" ]]; }
# looks_still NAME: the widget shows the same in two looks a moment apart (an animation ended).
looks_still() { local a; a=$(look "$1") && sleep 0.2 && [[ "$(look "$1")" == "$a" ]]; }
# changes NAME COMMAND...: runs COMMAND and waits until what the widget shows has changed and
# come to rest.
changes() {
  local name=$1 before; shift
  before=$(look "$name") || fail "no widget '$name'"
  "$@"
  wait_until "'$name' did not change after: $*" looks_unlike "$name" "$before"
  wait_until "'$name' kept changing after: $*" looks_still "$name"
}

# ---- Files

# wait_file PATH: the file exists and has stopped growing.
wait_file() {
  wait_until "no file $1" test -s "$1"
  wait_until "$1 kept changing" file_still "$1"
}
file_still() { local a; a=$(stat -c %s.%Y "$1"); sleep 0.2; [[ "$(stat -c %s.%Y "$1")" == "$a" ]]; }
image_size() { identify -format '%wx%h' "$1"; }
# file_pixel FILE X Y: "r g b" (0-255) of a picture file's pixel.
file_pixel() { convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:; }
# spread R G B: the largest difference between the channels (0 for a grey).
spread() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { m = r; if (g > m) m = g; if (b > m) m = b; n = r; if (g < n) n = g; if (b < n) n = b; print m - n }'; }
# near A B LIMIT: two "r g b" colours differ by at most LIMIT in every channel.
near() { awk -v a="$1" -v b="$2" -v l="$3" 'BEGIN { split(a, x, " "); split(b, y, " "); for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > l) exit 1 } }'; }
# mean_saturation FILE: 0 for a grey picture, up to 1.
mean_saturation() { convert "$1" -colorspace HSL -channel G -separate +channel -format '%[fx:mean]' info:; }

# save_as PATH: File > Save As, the path typed into the save panel, and waits for the file.
save_as() {
  menu FileMenu saveImage
  wait_until "no save panel" has fileNameEdit
  set_field fileNameEdit "$1"
  key Return
  wait_file "$1"
}

# ---- The editor's roads

# strip_names: the names of the strip's entries in view, left to right.
strip_names() {
  probe widgets | awk -F'\t' '$1 ~ /(^|\/)nameTextField$/ { print $2 "\t" $8 }' | sort -n | cut -f2
}
strip_still() { local a; a=$(strip_names) && [[ -n "$a" ]] && sleep 0.15 && [[ "$(strip_names)" == "$a" ]]; }
# search TERM: types TERM into the strip's search field (the strip follows each key) and waits
# until the strip shows its finds.
search() {
  set_field searchField "$1"
  wait_until "the strip did not settle on the finds of '$1'" strip_still
}
# pick TERM [N|NAME]: searches for TERM, clicks the Nth entry found (from 0) or the one of that
# name, and waits for its panel and preview.
pick() {
  search "$1"
  if [[ "${2:-0}" =~ ^[0-9]+$ ]]; then PICKED=$(strip_names | sed -n "$((${2:-0} + 1))p"); else PICKED=$2; fi
  [[ -n "$PICKED" ]] || fail "the search '$1' found no entry ${2:-0}"
  click nameTextField "$PICKED"
  wait_until "no panel for '$PICKED'" has filterName "$PICKED"
  wait_until "the panel kept moving" still filterName
  wait_idle
}
# apply_effect: Apply in the effect panel, and waits until the picture is installed.
apply_effect() {
  click FilterToolbarView/applyButton
  wait_until "the effect was not applied" hasnt FilterToolbarView
  wait_until "the progress panel stayed" hasnt waitDialog
  wait_idle
}
# thumbnails_shown [N]: the first N thumbnails in view (all without N) show a picture, not the
# spinner on the cell's dark grey.
thumbnails_shown() {
  local rows n=0 x y w h sd mean
  # A sliver of a cell scrolled nearly out of view shows only its border: it is left out.
  rows=$(probe widgets | awk -F'\t' '$1 ~ /(^|\/)thumbnail$/ && $4 >= 40 { print $2, $3, $4, $5 }' | sort -n)
  [[ -n "$rows" ]] || return 1
  import -window root "$OUT/screen.png" || return 1
  while read -r x y w h; do
    ((${1:-0} == 0 || n < ${1:-0})) || break
    read -r sd mean < <(convert "$OUT/screen.png" -crop "${w}x${h}+$x+$y" -colorspace Gray \
      -format '%[fx:standard_deviation] %[fx:mean]\n' info:)
    awk -v s="$sd" -v m="$mean" 'BEGIN { exit !(s > 0.02 || m > 0.3) }' || return 1
    n=$((n + 1))
  done <<<"$rows"
}

# picture_rect NAME: sets PX PY PW PH (screen pixels) to the part of a view that is the picture
# (the painter's view is the picture at its shown size); at PX% PY% of it is "$(px N) $(py N)".
picture_rect() {
  read -r PX PY PW PH < <(geometry "$1") && [[ -n "$PH" ]]
}
px() { echo $((PX + PW * $1 / 100)); }
py() { echo $((PY + PH * $1 / 100)); }
# drag_screen X0 Y0 X1 Y1 [STEPS]: a left-button drag between two screen points.
drag_screen() {
  local n=${5:-24} i
  pointer_to "$1" "$2"
  xdotool mousedown 1
  for ((i = 1; i <= n; i++)); do
    pointer_to $(($1 + ($3 - $1) * i / n)) $(($2 + ($4 - $2) * i / n))
  done
  xdotool mouseup 1
}

# large_photo PATH: a 24-megapixel photo, shapes on a gradient with a little noise: a yellow disc
# round (3000, 2000) of radius 900 and a green rectangle from (400, 400) to (1800, 1500).
large_photo() {
  convert -size 6000x4000 gradient:'#d02020'-'#2040e0' -fill '#f0d020' -draw 'circle 3000,2000 3000,1100' \
    -fill '#20c040' -draw 'rectangle 400,400 1800,1500' -attenuate 0.3 +noise Uniform -quality 92 "$1"
}
# preview_each PICK...: picks each "term:N" or "term:Name" in turn and takes a screenshot of its
# preview; SHOT counts the screenshots.
SHOT=1
preview_each() {
  local p term
  for p in "$@"; do
    term=${p%:*}
    pick "$term" "${p##*:}"
    shot "$SHOT-${term// /-}-preview"
    SHOT=$((SHOT + 1))
  done
}
# undo: the top bar's Undo, waited for until the picture shown has changed.
undo() { changes imageView click undoButton; wait_idle; }

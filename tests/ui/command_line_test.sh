#!/bin/sh
# korvanta's own options without a display: what each prints, where, and its exit status; Qt's
# options beside them are left to Qt. Nothing is touched on the way (no lock file).
# Usage: command_line_test.sh KORVANTA VERSION MANPAGE
app=$1 version=$2 manpage=$3
runtime=$(mktemp -d) out=$(mktemp) err=$(mktemp)
trap 'rm -rf "$runtime" "$out" "$err"' EXIT
failed=0

# expected status | where the text goes (out or err) | a fixed string the first line holds | arguments
check() {
  want=$1 stream=$2 text=$3; shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" \
    timeout 20 "$app" "$@" >"$out" 2>"$err"
  got=$?
  if [ "$stream" = out ]; then said=$out silent=$err; else said=$err silent=$out; fi
  problem=
  [ "$got" = "$want" ] || problem="status $got, not $want"
  head -n1 "$said" | grep -qF -- "$text" || problem="$problem; first line is not \"$text\""
  [ -s "$silent" ] && problem="$problem; something on the other stream"
  [ -n "$(ls -A "$runtime")" ] && problem="$problem; left $(ls -A "$runtime") in the runtime folder"
  if [ -n "$problem" ]; then
    failed=1
    echo "FAIL korvanta $*: $problem"; sed 's/^/  out: /' "$out"; sed 's/^/  err: /' "$err"
  else
    echo "ok   korvanta $*"
  fi
}

check 0 out "Aufruf: korvanta" --help
check 0 out "Aufruf: korvanta" -h
check 0 out "Korvanta $version" --version
check 0 out "Korvanta $version" -platform offscreen --version
check 0 out "Aufruf: korvanta" --style=fusion -display :5 --help
check 0 out "Aufruf: korvanta" --help --version
check 0 out "Korvanta $version" --autostart --version
check 0 out "Aufruf: korvanta" --help --
check 2 err "unbekannte Option „--bogus“" --bogus
check 2 err "unerwartetes Argument „spiel.exe“" spiel.exe
check 2 err "unbekannte Option „-platformx“" -platformx offscreen
check 2 err "unbekannte Option „--help=ja“" --version --help=ja
# A Qt option without its value would start the window without it.
check 2 err "Option „-platform“ braucht einen Wert" -platform
check 2 err "Option „--style“ braucht einen Wert" --version --style
# After "--" nothing is an option, and Korvanta takes no arguments.
check 2 err "unerwartetes Argument „--version“" -- --version
check 2 err "unerwartetes Argument „-platform“" --help -- -platform offscreen

# --autostart starts Korvanta (as the Windows autostart entry does), here on Qt's offscreen
# platform under a lock of its own: it runs until it is ended, holding its single-instance socket.
instance=korvanta-command-line-$$
config=$(mktemp -d)
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$config" \
  KORVANTA_INSTANCE="$instance" "$app" -platform offscreen --autostart >"$out" 2>"$err" &
pid=$!
held=
for _ in $(seq 100); do
  grep -q "@$instance\$" /proc/net/unix && { held=1; break; }
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$held" ] && sleep 1  # past the window's creation
if [ -n "$held" ] && kill -0 "$pid" 2>/dev/null; then
  echo "ok   korvanta -platform offscreen --autostart runs"
  kill "$pid"
  wait "$pid"
else
  wait "$pid"
  failed=1
  echo "FAIL korvanta -platform offscreen --autostart did not run (status $?)"
  sed 's/^/  out: /' "$out"; sed 's/^/  err: /' "$err"
fi
rm -rf "$config"

# The version line is the whole answer.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" "$app" --version >"$out"
[ "$(cat "$out")" = "Korvanta $version" ] || { failed=1; echo "FAIL --version printed: $(cat "$out")"; }
# Every option --help lists is in the man page (written there as \-\-name).
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" "$app" --help >"$out"
options=$(grep -oE '^  (-[a-z], )?--[a-z-]+' "$out" | grep -oE -- '--[a-z-]+')
[ -n "$options" ] || { failed=1; echo "FAIL --help lists no options"; }
for option in $options; do
  grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$manpage" ||
    { failed=1; echo "FAIL $option is not in $manpage"; }
done
exit $failed

#!/usr/bin/env bash
# The flight recorder, run for a few seconds: it must film the whole 800 x 500
# window at 25 frames a second for as long as asked, with the cloud in every
# frame, and make the animation and the poster frame beside the film. Wrong
# arguments are refused before anything starts.
#
# Usage: record_flight_test.sh RECORD_FLIGHT_SCRIPT PROGRAM
set -uo pipefail
script=$1
export FLIGHT_PROGRAM=$2
SECONDS_ASKED=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Refused arguments: usage status 64, nothing made.
for arguments in "" "$work/a 0" "$work/a 2.5" "$work/a x" "$work/a 3 4"; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  "$script" $arguments >/dev/null 2>&1
  status=$?
  [[ $status -eq 64 ]] || fail "arguments '$arguments' gave status $status, not 64"
done
ls "$work"/a.* >/dev/null 2>&1 && fail "refused arguments still made files"

out="$work/flight/clip"
printed=$("$script" "$out" "$SECONDS_ASKED" 2>"$work/stderr")
status=$?
[[ $status -eq 0 ]] || { fail "status $status: $(cat "$work/stderr")"; echo "$failures failure(s)"; exit 1; }
for file in "$out.mp4" "$out.gif" "$out.png"; do
  [[ -s "$file" ]] || fail "$file is missing or empty"
  grep -qxF "  $file" <<<"$printed" || fail "the script did not say where $file is: $printed"
done

probe() { ffprobe -v error -select_streams v:0 -show_entries "$1" -of default=noprint_wrappers=1:nokey=1 "$2"; }

# The film: H.264, the window's size, 25 frames a second, as long as asked.
[[ $(probe stream=codec_name "$out.mp4") == h264 ]] || fail "codec $(probe stream=codec_name "$out.mp4")"
size=$(probe stream=width,height "$out.mp4" | paste -sd x)
[[ "$size" == 800x500 ]] || fail "film size $size, not 800x500"
rate=$(probe stream=avg_frame_rate "$out.mp4")
awk -v r="$rate" 'BEGIN { split(r, p, "/"); exit !(p[1] / p[2] >= 25) }' || fail "frame rate $rate below 25"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out.mp4")
awk -v d="$duration" -v s="$SECONDS_ASKED" 'BEGIN { exit !(d >= s - 0.5 && d <= s + 0.5) }' ||
  fail "duration $duration s, asked for $SECONDS_ASKED s"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out.mp4")
awk -v f="$frames" -v d="$duration" 'BEGIN { exit !(f >= 25 * d - 2) }' || fail "$frames frames in $duration s"

# Every frame shows the glowing cloud: its brightest pixels are bright and
# some of the picture is lit, but far from all of it. A frame of the wrong
# screen area, or one taken before the first frame was drawn, is black: luma
# 16 everywhere, as H.264 codes black.
stats=$(ffprobe -v error -f lavfi -i "movie=$out.mp4,signalstats" \
  -show_entries frame_tags=lavfi.signalstats.YMAX,lavfi.signalstats.YAVG -of default=noprint_wrappers=1)
yavg=$(sed -n 's/^TAG:lavfi.signalstats.YAVG=//p' <<<"$stats")
ymax=$(sed -n 's/^TAG:lavfi.signalstats.YMAX=//p' <<<"$stats")
[[ $(wc -l <<<"$yavg") -ge $((SECONDS_ASKED * 25 - 2)) && $(wc -l <<<"$ymax") -eq $(wc -l <<<"$yavg") ]] ||
  fail "signalstats read $(wc -l <<<"$yavg") frames"
dark=$(paste -d, <(echo "$yavg") <(echo "$ymax") | awk -F, '{ if ($1 < 16.5 || $2 < 150) n++ } END { print n + 0 }')
[[ "$dark" -eq 0 ]] || fail "$dark frames without the bright cloud"
washed=$(awk '{ if ($1 > 120) n++ } END { print n + 0 }' <<<"$yavg")
[[ "$washed" -eq 0 ]] || fail "$washed frames mostly bright"

# The film frames the window exactly: it opens on the start-up view, where
# the cloud stands on the bottom edge of the window's left quarter and the
# right half is black. A film of a shifted rectangle loses the foot.
first_frame_luma() {  # crop filter -> mean luma of the first frame's crop
  ffprobe -v error -f lavfi -i "movie=$out.mp4,$1,signalstats" -read_intervals "%+#1" \
    -show_entries frame_tags=lavfi.signalstats.YAVG -of default=noprint_wrappers=1:nokey=1 | head -1
}
foot=$(first_frame_luma "crop=200:60:0:440")
right_half=$(first_frame_luma "crop=400:500:400:0")
awk -v f="$foot" -v r="$right_half" 'BEGIN { exit !(f > 40 && r < 17) }' ||
  fail "first frame is not the start-up view: luma at the foot of the cloud $foot, right half $right_half"

# The poster is a frame of the window; the animation is small, and moves.
size=$(probe stream=width,height "$out.png" | paste -sd x)
[[ "$size" == 800x500 ]] || fail "poster size $size, not 800x500"
width=$(probe stream=width "$out.gif")
[[ "$width" -le 400 ]] || fail "animation $width pixels wide"
gif_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out.gif")
[[ "$gif_frames" -ge 10 ]] || fail "animation of $gif_frames frames"

echo "$failures failure(s)"
[[ $failures -eq 0 ]]

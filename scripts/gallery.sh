#!/usr/bin/env bash
# Draws every place of the application, light and dark, into build/gallery/<place>-<theme>.png:
# the program against the stand-in (the gallery test: sign-in, passkey enrolment, the agents
# page waiting, all quiet, without machines and after a failed fetch, machines, pinned,
# settings, the machine view in Single, in Grid and with the files dock, the new-session sheet,
# "Go to…" and the account popover), then the console's views in their test harness (the
# machine view in Single, in Grid and with the files dock against the stand-in's daemons, the
# pinned wall, the background popover and the workspace dialog), copied in
# beside them as console-<view>-<theme>.png. Builds what is missing first; fails when a picture
# is missing.
#   bash scripts/gallery.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
if [ -f "$BUILD_DIR/build.ninja" ]; then
  cmake --build "$BUILD_DIR" -j "${JOBS:-$(bash scripts/jobs.sh 2)}"
else
  bash scripts/build.sh
fi
(cd "$BUILD_DIR" && ctest --output-on-failure -R '^(gallery|machine_view_pages|console4_e2e|console_gallery)$')

out="$BUILD_DIR/gallery"
copy() { # <picture in the build folder> <name in the gallery>
  cp "$BUILD_DIR/$1" "$out/$2"
}
for theme in light dark; do
  copy "machine-view-single-$theme.png" "console-machine-single-$theme.png"
  copy "machine-view-grid3-$theme.png" "console-machine-grid-$theme.png"
  copy "machine-view-grid3-glass40-$theme.png" "console-machine-grid-glass40-$theme.png"
  copy "machine-view-files-dock-$theme.png" "console-machine-files-dock-$theme.png"
  copy "machine-view-pinned-wall-$theme.png" "console-pinned-wall-$theme.png"
  copy "console-wallpaper-popover-$theme.png" "console-wallpaper-popover-$theme.png"
  copy "console-workspace-dialog-$theme.png" "console-workspace-dialog-$theme.png"
done

missing=0
for place in sign-in passkey-enrolment agents-waiting agents-all-quiet agents-no-machines agents-failed-fetch \
    machines pinned settings machine-single machine-grid machine-files-dock new-session go-to account-popover \
    console-machine-single console-machine-grid console-machine-grid-glass40 console-machine-files-dock console-pinned-wall \
    console-wallpaper-popover console-workspace-dialog; do
  for theme in light dark; do
    if [ ! -s "$out/$place-$theme.png" ]; then
      echo "gallery.sh: missing $out/$place-$theme.png" >&2
      missing=1
    fi
  done
done
[ "$missing" -eq 0 ] || exit 1
echo "gallery.sh: $(ls "$out" | wc -l) pictures in $out"

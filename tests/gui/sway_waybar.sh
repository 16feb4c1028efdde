#!/bin/bash
# The tray on a real StatusNotifierItem host, by hand (not in ctest: sway refuses root and needs
# packages the suite does not): sway headless on Wayland with waybar's tray, brin2 on Wayland
# against brin-server --demo. It does over D-Bus what waybar does on a left click (Activate) and
# with the menu (Event "clicked"), and photographs the screen with grim.
#
# As an unprivileged user, with sway, waybar, grim and qt6-wayland installed:
#   dbus-run-session -- tests/gui/sway_waybar.sh build/default OUT-DIR
set -u
BUILD=$(cd "$1" && pwd)
OUT=$(mkdir -p "$2" && cd "$2" && pwd)
work=$(mktemp -d)
cd "$work" || exit 1
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
printf 'output HEADLESS-1 resolution 1024x600\n' >sway.conf
printf '{"position": "top", "height": 30, "modules-right": ["tray"], "tray": {"icon-size": 20}}\n' >waybar.json
sway -c sway.conf >sway.log 2>&1 &
pids+=($!)
for _ in $(seq 50); do ls "$XDG_RUNTIME_DIR"/sway-ipc.* >/dev/null 2>&1 && break; sleep 0.2; done
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -n 1)")
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.* | head -n 1)
export WAYLAND_DISPLAY SWAYSOCK
waybar -c waybar.json >waybar.log 2>&1 &
pids+=($!)
watcher="org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher"
for _ in $(seq 50); do busctl --user status org.kde.StatusNotifierWatcher >/dev/null 2>&1 && break; sleep 0.2; done
# shellcheck disable=SC2086
echo "host registered: $(busctl --user get-property $watcher IsStatusNotifierHostRegistered)"

"$BUILD/server/brin-server" --demo --listen 127.0.0.1:0 >server.log 2>&1 &
pids+=($!)
sleep 1
port=$(sed -n 's/.* listening on [0-9.]*:\([0-9]*\).*/\1/p' server.log | head -n 1)
echo demo | "$BUILD/cli/brin-cli" --server 127.0.0.1 --port "$port" --login demo --password-stdin \
    --save --once >/dev/null
QT_QPA_PLATFORM=wayland "$BUILD/ui/brin2" --hidden >client.log 2>&1 &
client=$!
sleep 4
# shellcheck disable=SC2086
item=$(busctl --user get-property $watcher RegisteredStatusNotifierItems | grep -o '"[^"]*"' | tr -d '"' |
    sed 's|/.*||' | head -n 1)
echo "item: $item"
echo "tooltip: $(busctl --user get-property "$item" /StatusNotifierItem org.kde.StatusNotifierItem ToolTip)"
shown() { swaymsg -t get_tree | grep -c '"name": "Сорвель-А ver 1.2"'; }
labels() {
    busctl --user --json=short call -- "$item" /MenuBar com.canonical.dbusmenu GetLayout iias 0 -1 0 |
        python3 -c '
import json, sys
def walk(node):
    ident, props, children = node
    if "label" in props: print(ident, props["label"]["data"])
    for child in children: walk(child["data"])
walk(json.load(sys.stdin)["data"][1])'
}
click() { busctl --user call -- "$item" /MenuBar com.canonical.dbusmenu Event isvu "$(labels | sed -n "s/^\([0-9]*\) $1\$/\1/p")" clicked i 0 0; }

echo "window shown before Activate: $(shown)"
grim "$OUT/sway-hidden.png"
busctl --user call -- "$item" /StatusNotifierItem org.kde.StatusNotifierItem Activate ii 0 0
sleep 2
echo "window shown after Activate: $(shown)"
echo "menu: $(labels | cut -d' ' -f2- | paste -sd,)"
click "Подключить"
sleep 3
echo "menu connected: $(labels | cut -d' ' -f2- | paste -sd,)"
grim "$OUT/sway-connected.png"
click "Выход"
for _ in $(seq 100); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
wait "$client"
echo "brin2 exit status: $?"
grep -E "confirmed login|logout" server.log
# shellcheck disable=SC2086
echo "items after exit: $(busctl --user get-property $watcher RegisteredStatusNotifierItems)"

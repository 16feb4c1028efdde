#!/bin/sh
# A subscriber's first start with the provider's /etc/brin2/provider.ini and no brin.ini: the
# settings dialog shows the provider's server (screenshot), the status line's tip its support
# line (a second one, beside it), brin.ini is written with it, and only the login and the
# password typed log in. /etc is changed only in a mount namespace of
# this script's own (root, an overlay); exit 77 where that cannot be had.
# Arguments: brin2, brin-server, screenshot path.
set -u
if [ -z "${BRIN_PRIVATE_ETC:-}" ]; then
    [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null ||
        { echo "display_provider: skipped: needs root and mount namespaces for a private /etc"; exit 77; }
    BRIN_PRIVATE_ETC=1 exec unshare -m --propagation private sh "$0" "$@"
fi
BRIN2=$1 SERVER=$2 SHOT=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cd "$work" || exit 1
. "$here/display_lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT

mkdir etc-upper etc-work
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-work" /etc ||
    { echo "display_provider: skipped: no overlay over /etc"; exit 77; }
serve_on_free_port 127.0.0.1 "$SERVER" --demo
mkdir -p /etc/brin2
printf '# ExampleNet, for its subscribers\nIP = 127.0.0.1\nPort = %s\nStatisticsUrl = https://lk.example.org/\nName = ExampleNet\nSupport = +7 495 123-45-67\n' \
    "$PORT" >/etc/brin2/provider.ini

start_client
[ -f brin.ini ] || fail "no brin.ini written at the first start"
grep -q "^IP = 127.0.0.1.$" brin.ini && grep -q "^Port = $PORT.$" brin.ini ||
    fail "brin.ini without the provider's server: $(cat brin.ini)"
# Focus in «Логин»: on to «Пароль», «Подключить», «Отключить», «Установки».
xdotool windowfocus --sync "$WID"
sleep 0.3
xdotool key Tab Tab Tab Tab space
wait_for "xdotool search --onlyvisible --name 'Установки'" 50 || fail "no settings dialog"
sleep 1
import -window root "$SHOT" || fail "no screenshot"
xdotool key Escape
wait_for "! xdotool search --onlyvisible --name 'Установки'" 50 || fail "the settings dialog stayed"
# The mouse resting on the status line, below «Статус:».
# (Qt shows tips in the active window only.)
eval "$(xdotool getwindowgeometry --shell "$WID")"
xdotool windowfocus --sync "$WID"
xdotool mousemove --window "$WID" $((WIDTH / 2 - 20)) $((HEIGHT * 90 / 100 - 10))
sleep 0.3
xdotool mousemove --window "$WID" $((WIDTH / 2)) $((HEIGHT * 90 / 100))
sleep 2
import -window root "${SHOT%.png}-support.png" || fail "no screenshot"
xdotool mousemove 790 590

xdotool windowfocus --sync "$WID"
sleep 0.3
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab
xdotool type --delay 50 demo
xdotool key Tab
xdotool type --delay 50 demo
xdotool key Tab space
wait_for "grep -q '^.*confirmed login .demo' server.log" 100 || fail "no session came up"
echo "display_provider: first start with the provider's server, screenshot $SHOT, logged in"

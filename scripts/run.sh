#!/usr/bin/env bash
# Builds the server and starts it with a demo: the feed simulator plays sessions of one
# exchange feed as datagrams into the server's connection of that feed on loopback, and the
# test client prints every tick the server broadcasts. Ctrl+C stops all three, the feed first.
# The feed's port is bound to loopback; the client port listens on every interface (the
# server has no setting for its address), so other machines can reach it while it runs.
#
#   scripts/run.sh [--feed cash|fo|cf|ncx|bse|mcx|mcf] [--windows] [--seconds N]
#     --feed       NSE cash (default), NSE F&O, NSE currency futures, NCDEX, BSE, MCX or MCX-SX
#     --windows    the server shows its windows (needs a display); headless otherwise
#     --seconds N  stop by itself after N seconds
#
# The demo's volume (the server's drive, with its settings, masters, logs and day files) is
# build/demo, made afresh on every run. Ports: KX_DEMO_CLIENT_PORT (17005) for clients,
# KX_DEMO_FEED_PORT (17006) for the feed.
#
# The server is watched: one that does not come to listen on both ports, or that exits,
# ends the demo with its failure line (or its last log lines) and status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=0
windows=0
feed=cash
usage="usage: scripts/run.sh [--feed cash|fo|cf|ncx|bse|mcx|mcf] [--windows] [--seconds N]"
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows=1; shift ;;
    --seconds) seconds=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
    --feed) feed=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "--seconds needs a whole number" >&2; exit 2; }
# The server's connection of the feed, whose settings name its port.
case "$feed" in
  cash) connection="NSE Cash" ;;
  fo) connection="NSE F&O" ;;
  cf) connection="NSE Cur Fut" ;;
  ncx) connection="NCDEX" ;;
  bse) connection="BSE" ;;
  mcx) connection="MCX" ;;
  mcf) connection="MCXSX" ;;
  *) echo "--feed needs cash, fo, cf, ncx, bse, mcx or mcf" >&2; exit 2 ;;
esac
client_port=${KX_DEMO_CLIENT_PORT:-17005}
feed_port=${KX_DEMO_FEED_PORT:-17006}

say() { echo "== $*"; }

say "Debian packages: installing what is missing"
"$root/scripts/install-deps.sh"
say "Configuring the build in build/ (the first time takes a minute; its output: build/configure.log)"
mkdir -p build
if ! cmake -S "$root" -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/configure.log 2>&1; then
  tail -n 30 build/configure.log
  echo "Configuring failed; the whole output is in build/configure.log" >&2
  exit 1
fi
say "Building the server, the feed simulator and the test client (the first time takes minutes)"
cmake --build build -j "$(nproc)" --target ZiDEZozizu kx_feedsim kx_tick_client

volume="$root/build/demo"
log="$volume/server.log"
say "Writing the demo's volume: $volume"
rm -rf "$volume"
mkdir -p "$volume/bin"
# The settings file lies beside the executable, so the demo runs its own copy.
cp build/app/ZiDEZozizu "$volume/bin/"
cat > "$volume/bin/PersonalDetails_Reg.sdc" <<EOF
[MUSR]
VOVoderoC1ServerPort=$client_port
${connection}UdpRPort=$feed_port
${connection}-UdpConnect=1
AutoDownloadMastersOnStart=0
[MUSRS]
${connection}UdpLANIP=127.0.0.1
EOF
# Every feed's masters (each feed's producer starts only with its masters); the demo fetches
# none from the internet.
say "Writing every feed's masters for 20 tokens (1001 to 1020); the simulator leaves the last"
say "token out of them on purpose, and plays an index the server's tables lack (CNX TESTINDEX"
say "in NSE cash, code 99 in BSE), so the server's warnings \"token 1020 is missing\","
say "\"index CNX TESTINDEX is missing\" and \"index 99 is missing\" are expected"
for masters_feed in cash fo cf ncx bse mcx mcf; do
  build/tools/kx_feedsim --feed "$masters_feed" --masters "$volume/VarnholtSoftware/Data/masters" --tokens 20 >/dev/null
done

# The three run in sessions of their own, so that Ctrl+C reaches only this script, which
# stops them in order: the feed first, so that every scrip's last trade reaches the client.
server=
client=
feeder=
timer=

# holds <tcp|udp> <port>: true when the server's own process holds the port.
holds() {
  local kind=-lt
  [ "$1" = udp ] && kind=-lu
  ss "${kind}npH" "sport = :$2" | grep -q "pid=$server,"
}

# The server's own line on why it cannot go on (a port it cannot open, a start that fails),
# the last one it wrote; empty when there is none.
failure_line() {
  grep -E "Client port [0-9]+ cannot be opened|UDPRecv: |MCast: |Error in Application Startup" "$log" | tail -n 1
}

# server_failed <what happened>: the server's failure line when it wrote one (a Qt warning
# may follow it in the log), else its last log lines.
server_failed() {
  local line
  line=$(failure_line)
  if [ -n "$line" ]; then
    echo "The server $1:" >&2
    echo "  $line" >&2
    echo "Its log: $log" >&2
  else
    echo "The server $1. Its last log lines ($log):" >&2
    tail -n 20 "$log" >&2
  fi
}

show_holders() {
  echo "What holds TCP port $client_port and UDP port $feed_port:" >&2
  ss -ltnpH "sport = :$client_port" >&2 || true
  ss -lunpH "sport = :$feed_port" >&2 || true
}

stop() {
  # A second Ctrl+C while stopping must not leave the others running.
  trap '' INT TERM
  trap - EXIT
  if [ -n "$feeder" ]; then
    kill -TERM -- "-$feeder" 2>/dev/null || true
    wait "$feeder" 2>/dev/null || true
    # The producer's batch and the next broadcast tick reach the client.
    [ -n "$server" ] && kill -0 "$server" 2>/dev/null && sleep 1
  fi
  for pid in $client $server $timer; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  # A server that does not close within ten seconds is killed.
  for _ in $(seq 100); do
    [ -n "$server" ] && kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$server" ] && kill -KILL "$server" 2>/dev/null && echo "The server did not close; killed." >&2
  for pid in $client $server $timer; do
    wait "$pid" 2>/dev/null || true
  done
  echo "Stopped. The server's log: $log"
}
trap 'stop; exit 0' INT TERM
trap stop EXIT

say "Starting the server: clients on TCP port $client_port (every interface), the $connection feed on UDP 127.0.0.1:$feed_port"
if [ "$windows" -eq 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  say "--windows: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the server runs headless"
  windows=0
fi
if [ "$windows" -eq 1 ]; then
  ZIDEZOZIZU_VOLUME="$volume" setsid "$volume/bin/ZiDEZozizu" 2>"$log" &
else
  ZIDEZOZIZU_VOLUME="$volume" ZIDEZOZIZU_HEADLESS=1 setsid "$volume/bin/ZiDEZozizu" 2>"$log" &
fi
server=$!

# Up when its own process listens on the client port and holds the feed's port; a client
# started before then could reach whatever else holds the port.
deadline=$((SECONDS + 30))
until holds tcp "$client_port" && holds udp "$feed_port"; do
  if ! kill -0 "$server" 2>/dev/null; then
    status=0
    wait "$server" || status=$?
    server=
    server_failed "exited with status $status before it listened on port $client_port"
    exit 1
  fi
  # With windows the server stays up after such a failure, waiting for the operator.
  if [ -n "$(failure_line)" ]; then
    server_failed "cannot open its ports"
    show_holders
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    server_failed "did not come to hold TCP port $client_port and UDP port $feed_port within 30 s"
    show_holders
    exit 1
  fi
  sleep 0.2
done
say "The server listens (pid $server; log: $log). Ctrl+C stops the demo."

setsid build/tools/kx_tick_client --server "127.0.0.1:$client_port" &
client=$!

# A session every few seconds, each with other prices.
setsid bash -c '
  session=1
  while true; do
    build/tools/kx_feedsim --feed "$1" --udp "127.0.0.1:$2" --tokens 20 --rounds 30 --seed "$session" \
      --interval-ms 20 >/dev/null
    session=$((session + 1))
    sleep 1
  done' feeder "$feed" "$feed_port" &
feeder=$!

if [ "$seconds" -gt 0 ]; then
  sleep "$seconds" &
  timer=$!
fi
# Whichever ends first: the timer, the server or the client.
ended=
status=0
wait -n -p ended $server $client $timer || status=$?
if [ "$ended" = "$timer" ]; then
  timer=
  exit 0
fi
if [ "$ended" = "$client" ]; then
  client=
  # The client ends when the server closes its connection: a moment for the server's own end.
  sleep 0.5
  if kill -0 "$server" 2>/dev/null; then
    stop
    echo "The client ended before the demo did." >&2
    exit 1
  fi
  status=0
  wait "$server" || status=$?
fi
server=
stop
server_failed "exited with status $status"
exit 1

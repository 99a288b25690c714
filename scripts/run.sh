#!/usr/bin/env bash
# Builds the server and starts it with a demo: the feed simulator plays sessions of one
# exchange feed as datagrams into the server's connection of that feed on loopback, and the
# test client prints every tick the server broadcasts. Ctrl+C stops all three.
#
#   scripts/run.sh [--feed cash|fo|cf|ncx|bse|mcx|mcf] [--windows] [--seconds N]
#     --feed       NSE cash (default), NSE F&O, NSE currency futures, NCDEX, BSE, MCX or MCX-SX
#     --windows    the server shows its windows (needs a display); headless otherwise
#     --seconds N  stop by itself after N seconds
#
# The demo's volume (the server's drive, with its settings, masters, logs and day files) is
# build/demo, made afresh on every run. Ports: KX_DEMO_CLIENT_PORT (17005) for clients,
# KX_DEMO_FEED_PORT (17006) for the feed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=0
windows=0
feed=cash
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows=1; shift ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --feed) feed=${2:?--feed needs cash, fo, cf, ncx, bse, mcx or mcf}; shift 2 ;;
    *) echo "usage: scripts/run.sh [--feed cash|fo|cf|ncx|bse|mcx|mcf] [--windows] [--seconds N]" >&2; exit 2 ;;
  esac
done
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

"$root/scripts/install-deps.sh"
cmake -S "$root" -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ZiDEZozizu kx_feedsim kx_tick_client

volume="$root/build/demo"
rm -rf "$volume"
mkdir -p "$volume/bin"
# The settings file lies beside the executable, so the demo runs its own copy.
cp build/app/ZiDEZozizu "$volume/bin/"
# The simulator writes the masters of every feed (each feed's producer starts only with its
# masters); the demo fetches none from the internet.
cat > "$volume/bin/PersonalDetails_Reg.sdc" <<EOF
[MUSR]
VOVoderoC1ServerPort=$client_port
${connection}UdpRPort=$feed_port
${connection}-UdpConnect=1
AutoDownloadMastersOnStart=0
[MUSRS]
EOF
for masters_feed in cash fo cf ncx bse mcx mcf; do
  build/tools/kx_feedsim --feed "$masters_feed" --masters "$volume/VarnholtSoftware/Data/masters" --tokens 20 >/dev/null
done

pids=()
feeder=
stop() {
  # The feed first; the server's last batch and broadcast reach the client before it goes.
  if [ -n "$feeder" ]; then
    kill "$feeder" 2>/dev/null || true
    wait "$feeder" 2>/dev/null || true
    sleep 1
  fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  echo "Stopped. The server's log: $volume/server.log"
}
trap stop EXIT
trap 'exit 0' INT TERM

if [ "$windows" -eq 1 ]; then
  ZIDEZOZIZU_VOLUME="$volume" "$volume/bin/ZiDEZozizu" 2>"$volume/server.log" &
else
  ZIDEZOZIZU_VOLUME="$volume" ZIDEZOZIZU_HEADLESS=1 "$volume/bin/ZiDEZozizu" 2>"$volume/server.log" &
fi
pids+=($!)
build/tools/kx_tick_client --server "127.0.0.1:$client_port" &
pids+=($!)
echo "Server on port $client_port (log: $volume/server.log); feeding $connection into port $feed_port."

# A session every few seconds, each with other prices.
(
  sim=0
  trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; exit 0' TERM
  sleep 2
  session=1
  while true; do
    build/tools/kx_feedsim --feed "$feed" --udp "127.0.0.1:$feed_port" --tokens 20 --rounds 30 --seed "$session" \
      --interval-ms 20 >/dev/null &
    sim=$!
    wait "$sim"
    session=$((session + 1))
    sleep 1
  done
) &
feeder=$!

if [ "$seconds" -gt 0 ]; then
  sleep "$seconds"
else
  wait
fi

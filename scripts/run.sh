#!/usr/bin/env bash
# Builds and starts the server.
echo "The server cannot run yet: its start-up and feed wiring are still being built."
echo "The foundation (tick records, byte queue, message packets) is built and tested by scripts/test.sh."

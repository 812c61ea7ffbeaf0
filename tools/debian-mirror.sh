#!/bin/bash
# Prints the mirror that this machine already takes bookworm from, so that
# the entries the tools add name no host of their own.
set -euo pipefail
uri=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  uri=$(awk '/^URIs:/ {u=$2} /^Suites:/ && / bookworm( |$)/ {print u; exit}' \
    /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' /etc/apt/sources.list)
fi
if [ -z "$uri" ]; then
  echo "debian-mirror: no bookworm entry in this machine's apt sources to take the mirror from" >&2
  exit 1
fi
echo "$uri"

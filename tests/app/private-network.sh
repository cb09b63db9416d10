#!/bin/sh
# Runs a test command in a network namespace of its own whose loopback also
# carries 192.168.1.1, the address a PBX may give itself in its own network.
# A namespace with only loopback would refuse any connection to that address
# whatever the program did; here a listener of the test can count them.
unshare -rn true 2>/dev/null || { echo "no network namespace here" >&2; exit 77; }
exec unshare -rn sh -c \
    'ip link set lo up && ip addr add 192.168.1.1/32 dev lo && QUORBEL_PRIVATE_NETWORK=1 exec "$@"' \
    sh "$@"

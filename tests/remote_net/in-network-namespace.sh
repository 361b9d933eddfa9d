#!/bin/sh
# Runs a command in a network namespace of its own (made with `unshare -rn` by the caller) with a
# second, non-loopback address on a veth pair, named to the command in KELVARA_TEST_REMOTE_HOST.
# No traffic leaves the namespace.
set -e
ip link set lo up
ip link add kv0 type veth peer name kv1
ip addr add 198.18.0.1/24 dev kv0
ip link set kv0 up
ip link set kv1 up
export KELVARA_TEST_REMOTE_HOST=198.18.0.1
exec "$@"

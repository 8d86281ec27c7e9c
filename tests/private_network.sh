#!/bin/sh
# private_network.sh COMMAND [ARG...]
# Runs the command in a network namespace of its own whose only interface is
# a loopback that is up: the fixed ports it binds (the radio's UDP 2048) are
# its own, so a player or any other program that holds them on the machine
# cannot break it, and servers it starts on 127.0.0.1 are reached from it.
# As root the namespace is made directly; otherwise through a user namespace,
# inside which the command runs under the caller's own user and group ids
# again (no extra rights over files). Sockets on the file system keep working
# from inside (an X server's /tmp/.X11-unix/Xn, a sound server's socket);
# abstract unix sockets and TCP do not reach outside, so a display reached
# over TCP (OSTREL_TEST_DISPLAY=host:n) keeps the machine's network.
#
# Where no namespace can be made the command runs as it is, on the machine's
# network. With OSTREL_PRIVATE_NETWORK=required it does not run then, and the
# exit status is 77 (a skip), or 1 under CI=true, where one must be made.
ip=$(command -v ip || echo /usr/sbin/ip)  # /usr/sbin is often not on a user's PATH

case ${OSTREL_TEST_DISPLAY:-} in
  "" | :* | unix:*) ;;
  *) exec "$@" ;;
esac

if [ "$(id -u)" -eq 0 ]; then
  if unshare -n "$ip" link set lo up 2>/dev/null; then
    exec unshare -n sh -c '"$0" link set lo up && exec "$@"' "$ip" "$@"
  fi
elif unshare -rn "$ip" link set lo up 2>/dev/null; then
  exec unshare -rn sh -c \
    'ip=$1 uid=$2 gid=$3; shift 3; "$ip" link set lo up &&
     exec unshare --user --map-user="$uid" --map-group="$gid" "$@"' \
    sh "$ip" "$(id -u)" "$(id -g)" "$@"
fi

if [ "${OSTREL_PRIVATE_NETWORK:-}" = required ]; then
  echo "private_network.sh: no network namespace can be made here (unshare -n as root, unshare -rn otherwise)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
exec "$@"

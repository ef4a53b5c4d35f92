# Shell helpers shared by the benchmark scripts in bench/ (sourced, not run).

# A TCP port for a server of the bench: below the ephemeral range, so that
# the load generator's own connections can never hold it, and in no use now.
free_port() {
  local lowest port
  read -r lowest _ < /proc/sys/net/ipv4/ip_local_port_range
  while :; do
    port=$(( 10000 + RANDOM % (lowest - 10000) ))
    ss -Htan "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}

# Waits until FILE holds TEXT; fails, saying so, after SECONDS.
wait_for_line() {  # file, text, seconds
  for _ in $(seq $(( $3 * 10 ))); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  echo "no '$2' in $1 after $3 s" >&2; return 1
}

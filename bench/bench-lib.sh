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

# Settings, data source, database and runtime folder of the programs started
# from here go under DIR: nothing of the user's is read or touched.
use_private_files() {  # dir
  export XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data ODBCINI=$1/odbc.ini XDG_RUNTIME_DIR=$1/run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

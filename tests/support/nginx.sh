#!/usr/bin/env bash
# Starts or stops a private nginx that serves <state-dir>/root on a free loopback port.
#   nginx.sh start <state-dir>   prints the port and writes it to <state-dir>/port
#   nginx.sh stop <state-dir>    stops only the nginx this script started there
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?state dir}
NGINX=${NGINX:-/usr/sbin/nginx}

case "$cmd" in
start)
  mkdir -p "$dir/root" "$dir/tmp" "$dir/logs"
  dir=$(cd "$dir" && pwd)
  for attempt in $(seq 1 40); do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    user_line=""
    [ "$(id -u)" = 0 ] && user_line="user root root;"
    cat > "$dir/nginx.conf" <<CONF
$user_line
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log $dir/logs/access.log;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 75s;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    listen [::1]:$port;
    server_name localhost;
    root $dir/root;
    location / { }
  }
}
CONF
    if "$NGINX" -c "$dir/nginx.conf" -p "$dir" 2>"$dir/logs/start.err"; then
      for _ in $(seq 1 50); do [ -s "$dir/nginx.pid" ] && break; sleep 0.1; done
      echo "$port" > "$dir/port"
      echo "$port"
      exit 0
    fi
    # An IPv6-less sandbox: serve on IPv4 only.
    if grep -q 'Address family not supported\|Cannot assign requested address' "$dir/logs/start.err"; then
      sed -i '/listen \[::1\]/d' "$dir/nginx.conf"
      if "$NGINX" -c "$dir/nginx.conf" -p "$dir" 2>"$dir/logs/start.err"; then
        for _ in $(seq 1 50); do [ -s "$dir/nginx.pid" ] && break; sleep 0.1; done
        echo "$port" > "$dir/port"; echo "$port"; exit 0
      fi
    fi
  done
  echo "nginx did not start:" >&2; cat "$dir/logs/start.err" >&2
  exit 1
  ;;
stop)
  if [ -s "$dir/nginx.pid" ]; then
    pid=$(cat "$dir/nginx.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/nginx.pid"
  fi
  ;;
*) echo "usage: nginx.sh start|stop <state-dir>" >&2; exit 2 ;;
esac

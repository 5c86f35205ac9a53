# The HTTP client: one request with the shared settings, over WinHTTP or libcurl.
ostrel_sources(ostrel_net net/http_common.cpp net/net_errors.cpp
  WIN net/http_client_win.cpp
  POSIX net/http_client_curl.cpp)

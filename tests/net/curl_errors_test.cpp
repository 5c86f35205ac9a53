// libcurl's codes, entry by entry, against the shared table.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "net/net_errors.h"

namespace ostrel {
namespace {

// Pairs each listed libcurl code with the NetFailure kind classifyTransportError must return.
// Resolver failures for a host or a proxy both count as no host, send and receive errors as a
// reset, partial or empty replies as an early end, and every certificate, cipher or engine failure
// as TLS.
TEST(CurlErrors, CodesMapToTheirKinds) {
  // Out-of-memory and read errors fall through to Other.
  struct Case {
    CURLcode code;
    NetFailure kind;
  } cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, NetFailure::NoHost},
      {CURLE_COULDNT_RESOLVE_PROXY, NetFailure::NoHost},
      {CURLE_COULDNT_CONNECT, NetFailure::Refused},
      {CURLE_OPERATION_TIMEDOUT, NetFailure::Timeout},
      {CURLE_SEND_ERROR, NetFailure::Reset},
      {CURLE_RECV_ERROR, NetFailure::Reset},
      {CURLE_PARTIAL_FILE, NetFailure::EarlyEnd},
      {CURLE_GOT_NOTHING, NetFailure::EarlyEnd},
      {CURLE_SSL_CONNECT_ERROR, NetFailure::Tls},
      {CURLE_PEER_FAILED_VERIFICATION, NetFailure::Tls},
      {CURLE_SSL_CERTPROBLEM, NetFailure::Tls},
      {CURLE_SSL_CIPHER, NetFailure::Tls},
      {CURLE_SSL_CACERT_BADFILE, NetFailure::Tls},
      {CURLE_SSL_ISSUER_ERROR, NetFailure::Tls},
      {CURLE_SSL_CRL_BADFILE, NetFailure::Tls},
      {CURLE_SSL_PINNEDPUBKEYNOTMATCH, NetFailure::Tls},
      {CURLE_SSL_INVALIDCERTSTATUS, NetFailure::Tls},
      {CURLE_SSL_ENGINE_NOTFOUND, NetFailure::Tls},
      {CURLE_SSL_ENGINE_SETFAILED, NetFailure::Tls},
      {CURLE_SSL_ENGINE_INITFAILED, NetFailure::Tls},
      {CURLE_SSL_SHUTDOWN_FAILED, NetFailure::Tls},
      {CURLE_USE_SSL_FAILED, NetFailure::Tls},
      {CURLE_TOO_MANY_REDIRECTS, NetFailure::Redirects},
      {CURLE_WEIRD_SERVER_REPLY, NetFailure::BadResponse},
      {CURLE_HTTP2, NetFailure::BadResponse},
      {CURLE_HTTP2_STREAM, NetFailure::BadResponse},
      {CURLE_HTTP3, NetFailure::BadResponse},
      {CURLE_BAD_CONTENT_ENCODING, NetFailure::BadResponse},
      {CURLE_RANGE_ERROR, NetFailure::BadResponse},
      {CURLE_PROXY, NetFailure::Proxy},
      {CURLE_URL_MALFORMAT, NetFailure::BadUrl},
      {CURLE_UNSUPPORTED_PROTOCOL, NetFailure::BadUrl},
      {CURLE_OUT_OF_MEMORY, NetFailure::Other},
      {CURLE_READ_ERROR, NetFailure::Other},
  };
  // curl_easy_strerror labels a failing case with libcurl's own text for the code.
  for (auto& c : cases) EXPECT_EQ(classifyTransportError(c.code), c.kind) << curl_easy_strerror(c.code);
}

}  // namespace
}  // namespace ostrel

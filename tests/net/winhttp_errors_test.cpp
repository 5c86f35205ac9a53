// WinHTTP's errors, entry by entry, against the shared table.
#include <gtest/gtest.h>

#include <windows.h>
#include <winhttp.h>

#include "net/net_errors.h"

namespace ostrel {
namespace {

// Each raw WinHTTP error code is passed through classifyTransportError and must come back as the
// listed NetFailure. Many certificate and secure-channel codes all fold into Tls, and the
// internal-error and cancelled codes both fall to Other.
TEST(WinHttpErrors, CodesMapToTheirKinds) {
  // Pairs one raw WinHTTP error code with the kind the shared table should give it.
  struct Case {
    DWORD code;
    NetFailure kind;
  } cases[] = {
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, NetFailure::NoHost},
      {ERROR_WINHTTP_CANNOT_CONNECT, NetFailure::Refused},
      {ERROR_WINHTTP_TIMEOUT, NetFailure::Timeout},
      {ERROR_WINHTTP_CONNECTION_ERROR, NetFailure::Reset},
      {ERROR_WINHTTP_SECURE_FAILURE, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_INVALID_CERT, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_INVALID_CA, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, NetFailure::Tls},
      {ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE, NetFailure::Tls},
      {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, NetFailure::Tls},
      {ERROR_WINHTTP_REDIRECT_FAILED, NetFailure::Redirects},
      {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, NetFailure::BadResponse},
      {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, NetFailure::BadResponse},
      {ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW, NetFailure::BadResponse},
      {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, NetFailure::BadUrl},
      {ERROR_WINHTTP_INVALID_URL, NetFailure::BadUrl},
      {ERROR_WINHTTP_INTERNAL_ERROR, NetFailure::Other},
      {ERROR_WINHTTP_OPERATION_CANCELLED, NetFailure::Other},
  };
  // EXPECT_EQ does not stop the loop, so every row is checked even after one fails. The code is
  // streamed into the message so a failure names its entry.
  for (auto& c : cases) EXPECT_EQ(classifyTransportError(c.code), c.kind) << c.code;
}

}  // namespace
}  // namespace ostrel

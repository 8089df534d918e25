// sys/Tls.h over OpenSSL, the TLS library nginx and curl use here too.
#include "sys/Tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/time.h>

#include <cstdlib>
#include <mutex>

namespace sys {

namespace {

// The client context: TLS 1.2 and 1.3, the peer verified against the default roots. Those are
// read once into the context, so it is made again only when SSL_CERT_FILE names another file
// (a test that changes it); the sessions of an older context keep it alive by their reference.
SSL_CTX* ClientContext() {
  static std::mutex lock;
  static SSL_CTX* context = nullptr;
  static std::string madeFor;
  const char* file = std::getenv("SSL_CERT_FILE");
  std::string roots = file ? file : "";
  std::lock_guard<std::mutex> hold(lock);
  if (context && roots == madeFor) {
    SSL_CTX_up_ref(context);
    return context;
  }
  SSL_CTX* made = SSL_CTX_new(TLS_client_method());
  if (!made) return nullptr;
  SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(made, TLS1_3_VERSION);
  SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
  // A peer that ends the socket without close_notify reads as closed; the HTTP layer checks
  // every body against its Content-Length, so a cut body is still seen as cut.
  SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(made, SSL_MODE_AUTO_RETRY);
  if (SSL_CTX_set_default_verify_paths(made) != 1) {
    SSL_CTX_free(made);
    return nullptr;
  }
  if (context) SSL_CTX_free(context);
  context = made;
  madeFor = roots;
  SSL_CTX_up_ref(context);
  return context;
}

bool IsAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Names the peer must prove: a host name (also sent as SNI) or a numeric address.
bool SetPeerName(SSL* ssl, const std::string& host) {
  if (IsAddress(host))
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
}

long RemainingMs(const timeval& end) {
  timeval now;
  gettimeofday(&now, nullptr);
  return (end.tv_sec - now.tv_sec) * 1000L + (end.tv_usec - now.tv_usec) / 1000L;
}

// Runs the handshake on the socket made non-blocking, so that the deadline holds however the
// server paces its bytes.
TlsResult Handshake(SSL* ssl, int s, unsigned deadlineMs) {
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) return TlsConnectionLost;
  timeval end;
  gettimeofday(&end, nullptr);
  end.tv_sec += deadlineMs / 1000;
  end.tv_usec += (deadlineMs % 1000) * 1000L;
  if (end.tv_usec >= 1000000) {
    end.tv_sec += 1;
    end.tv_usec -= 1000000;
  }
  TlsResult result = TlsOk;
  for (;;) {
    ERR_clear_error();
    int done = SSL_connect(ssl);
    if (done == 1) break;
    int error = SSL_get_error(ssl, done);
    long left = RemainingMs(end);
    if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && left > 0) {
      pollfd p = {s, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
      if (poll(&p, 1, static_cast<int>(left)) >= 0) continue;
    }
    if (SSL_get_verify_result(ssl) != X509_V_OK)
      result = TlsUntrusted;
    else if (error == SSL_ERROR_SSL)
      result = TlsHandshakeFailed;
    else
      result = TlsConnectionLost;
    break;
  }
  ERR_clear_error();
  if (fcntl(s, F_SETFL, flags) != 0 && result == TlsOk) result = TlsConnectionLost;
  return result;
}

class OpenSslSession : public TlsSession {
 public:
  explicit OpenSslSession(SSL* ssl) : ssl_(ssl) {}
  ~OpenSslSession() override { SSL_free(ssl_); }

  int Send(const void* data, int length) override {
    if (length <= 0) return 0;
    ERR_clear_error();
    // Without partial writes a write returns only once all of it has gone.
    int n = SSL_write(ssl_, data, length);
    if (n == length) return length;
    failed_ = true;
    return -1;
  }

  int Receive(void* data, int length) override {
    ERR_clear_error();
    int n = SSL_read(ssl_, data, length);
    if (n > 0) return n;
    if (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN) return 0;
    failed_ = true;
    return -1;
  }

  int Buffered() const override { return SSL_pending(ssl_); }

  void Shutdown() override {
    // One call sends close_notify and returns without reading the peer's. A session whose
    // connection already failed must not be asked to write again.
    if (failed_ || (SSL_get_shutdown(ssl_) & SSL_SENT_SHUTDOWN)) return;
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }

 private:
  SSL* ssl_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<TlsSession> TlsConnect(int s, const std::string& hostName, unsigned deadlineMs,
                                       TlsResult* result) {
  SSL_CTX* context = ClientContext();
  if (!context) {
    *result = TlsUnavailable;
    return nullptr;
  }
  SSL* ssl = SSL_new(context);
  SSL_CTX_free(context);  // the session holds its own reference
  if (!ssl) {
    *result = TlsUnavailable;
    return nullptr;
  }
  if (!SetPeerName(ssl, hostName) || SSL_set_fd(ssl, s) != 1) {
    SSL_free(ssl);
    *result = TlsHandshakeFailed;
    return nullptr;
  }
  *result = Handshake(ssl, s, deadlineMs);
  if (*result != TlsOk) {
    SSL_free(ssl);
    return nullptr;
  }
  return std::unique_ptr<TlsSession>(new OpenSslSession(ssl));
}

}  // namespace sys

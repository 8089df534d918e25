// sys/Tls.h over OpenSSL, the TLS library nginx and curl use here too.
#include "sys/Tls.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace sys {

namespace {

// The index of each SSL's ChainCheck, which its OpenSslSession owns.
int CheckIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// What the chain's check met that the library alone would not tell apart.
struct ChainCheck {
  bool outOfDates = false;  // a certificate outside its dates, passed over to check the rest
};

// Sessions worth resuming, one per server: the host name asked for and the peer's address and
// port. A session is kept only once its handshake has checked the chain and the name, and only
// the same name at the same address is offered it again; a context made for other roots starts
// with none.
struct SessionCache {
  std::mutex lock;
  std::map<std::string, SSL_SESSION*> sessions;
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& entry : sessions) SSL_SESSION_free(entry.second);
    sessions.clear();
  }
};

SessionCache& Sessions() {
  static SessionCache* cache = new SessionCache;  // never freed: sessions may end at exit
  return *cache;
}

// The index of each SSL's cache key (a std::string it owns through its OpenSslSession).
int KeyIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Called by the library when a server gives a session (after the handshake in TLS 1.2, with a
// ticket after it in TLS 1.3): the newest replaces the older one of the same server.
int KeepSession(SSL* ssl, SSL_SESSION* session) {
  const std::string* key = static_cast<const std::string*>(SSL_get_ex_data(ssl, KeyIndex()));
  const ChainCheck* check = static_cast<const ChainCheck*>(SSL_get_ex_data(ssl, CheckIndex()));
  if (!key || !check || check->outOfDates || SSL_get_verify_result(ssl) != X509_V_OK ||
      !SSL_SESSION_is_resumable(session))
    return 0;
  // The cache keeps a copy of its own: the connection goes on using (and the library goes on
  // updating) the session it was given.
  SSL_SESSION* copy = SSL_SESSION_dup(session);
  if (!copy) return 0;
  SessionCache& cache = Sessions();
  std::lock_guard<std::mutex> hold(cache.lock);
  SSL_SESSION*& slot = cache.sessions[*key];
  if (slot) SSL_SESSION_free(slot);
  slot = copy;
  return 0;  // the library keeps its reference to session
}

// A copy of the session kept for key, or null. Each connection resumes its own copy: the
// library updates a session while its connection reads (a TLS 1.3 ticket), so one object
// shared by the connections of several threads would be read and changed at once.
SSL_SESSION* KeptSession(const std::string& key) {
  SessionCache& cache = Sessions();
  std::lock_guard<std::mutex> hold(cache.lock);
  auto found = cache.sessions.find(key);
  if (found == cache.sessions.end()) return nullptr;
  return SSL_SESSION_dup(found->second);
}

// The floor of strength. Security level 2 refuses RSA and DH keys and groups under 2048 bits
// and signatures made with SHA-1 or MD5, in the chain and in the handshake; the TLS 1.2 suites
// offered all exchange keys ephemerally (TLS 1.3's always do), over curves of 256 bits or more.
// The library's level allows EC keys of 224 bits: the chain's check raises that to 256.
const int kSecurityLevel = 2;
const char kCipherSuites[] =
    "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20:ECDHE+AES:DHE+AES:!aNULL:!eNULL";
const char kGroups[] = "X25519:P-256:P-384:P-521:ffdhe2048:ffdhe3072:ffdhe4096";
const int kMinEcBits = 256;

// An EC key (or any other that is not RSA, DSA or DH, whose sizes the security level bounds)
// under 256 bits is refused like a short RSA key.
bool KeyTooSmall(X509* certificate) {
  EVP_PKEY* key = X509_get0_pubkey(certificate);
  if (!key) return true;
  int id = EVP_PKEY_get_base_id(key);
  if (id == EVP_PKEY_RSA || id == EVP_PKEY_RSA_PSS || id == EVP_PKEY_DSA || id == EVP_PKEY_DH)
    return false;
  return EVP_PKEY_get_security_bits(key) < kMinEcBits / 2;
}

// Called for every certificate of the chain as the library checks it. A certificate outside its
// dates is passed over, and remembered, so that the rest of the chain and the name are still
// checked: a refusal for the dates alone is told apart (the handshake is then refused after
// it ends, and nothing is sent over it).
int CheckChainStep(int ok, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  ChainCheck* check = ssl ? static_cast<ChainCheck*>(SSL_get_ex_data(ssl, CheckIndex())) : nullptr;
  if (!check) return ok;
  int error = X509_STORE_CTX_get_error(store);
  if (!ok && (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID)) {
    check->outOfDates = true;
    return 1;
  }
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  if (ok && certificate && KeyTooSmall(certificate)) {
    X509_STORE_CTX_set_error(store, X509_STORE_CTX_get_error_depth(store) == 0
                                        ? X509_V_ERR_EE_KEY_TOO_SMALL
                                        : X509_V_ERR_CA_KEY_TOO_SMALL);
    return 0;
  }
  return ok;
}

// The library, started once without its configuration file, its error texts or the name
// tables of every algorithm: a client that speaks TLS alone needs none of them, and reading
// them costs memory and start-up time in every run.
bool StartLibrary() {
  static const bool started =
      OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_SSL_STRINGS |
                           OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS,
                       nullptr) == 1;
  return started;
}

// The client context: TLS 1.2 and 1.3, the peer verified against the default roots. Those are
// read once into the context, so it is made again only when SSL_CERT_FILE names another file
// (a test that changes it); the sessions of an older context keep it alive by their reference.
SSL_CTX* ClientContext(std::string* rootsOut) {
  static std::mutex lock;
  static SSL_CTX* context = nullptr;
  static std::string madeFor;
  if (!StartLibrary()) return nullptr;
  const char* file = std::getenv("SSL_CERT_FILE");
  std::string roots = file ? file : "";
  *rootsOut = roots;
  std::lock_guard<std::mutex> hold(lock);
  if (context && roots == madeFor) {
    SSL_CTX_up_ref(context);
    return context;
  }
  SSL_CTX* made = SSL_CTX_new(TLS_client_method());
  if (!made) return nullptr;
  SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(made, TLS1_3_VERSION);
  SSL_CTX_set_verify(made, SSL_VERIFY_PEER, CheckChainStep);
  SSL_CTX_set_security_level(made, kSecurityLevel);
  if (SSL_CTX_set_cipher_list(made, kCipherSuites) != 1 ||
      SSL_CTX_set1_groups_list(made, kGroups) != 1) {
    SSL_CTX_free(made);
    return nullptr;
  }
  // A peer that ends the socket without close_notify reads as closed; the HTTP layer checks
  // every body against its Content-Length, so a cut body is still seen as cut.
  SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  // The record buffers go back while a connection has nothing in them, which is most of the
  // time between one reply's records.
  SSL_CTX_set_mode(made, SSL_MODE_AUTO_RETRY | SSL_MODE_RELEASE_BUFFERS);
  // Sessions are kept by KeepSession alone, so that one is offered only to the server it
  // came from under the name that was checked.
  SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(made, KeepSession);
  if (SSL_CTX_set_default_verify_paths(made) != 1) {
    SSL_CTX_free(made);
    return nullptr;
  }
  if (context) {
    SSL_CTX_free(context);
    Sessions().Clear();
  }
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

// What a kept session is filed under: the roots it was checked against, the name asked for and
// the peer's address and port. Empty when the peer cannot be named, so nothing is resumed.
std::string SessionKey(int s, const std::string& roots, const std::string& host) {
  sockaddr_storage peer;
  socklen_t length = sizeof peer;
  char address[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, address, sizeof address, port,
                  sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return std::string();
  return roots + '\n' + host + '\n' + address + '\n' + port;
}

// A resumed handshake checks no chain: the session's certificate, checked when it was made,
// must still name the host asked for now.
bool CertificateNames(SSL* ssl, const std::string& host) {
  X509* peer = SSL_get0_peer_certificate(ssl);
  if (!peer) return false;
  if (IsAddress(host)) return X509_check_ip_asc(peer, host.c_str(), 0) == 1;
  return X509_check_host(peer, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                         nullptr) == 1;
}

// The longest a handshake's wait for the server goes without asking whether it is stopped.
const long kStopSliceMs = 100;

// The handshake failed on the floor of strength: a server's DH group or key too small, or a
// signature too weak.
bool WeakServer() {
  unsigned long error = ERR_peek_error();
  if (ERR_GET_LIB(error) != ERR_LIB_SSL) return false;
  switch (ERR_GET_REASON(error)) {
    case SSL_R_DH_KEY_TOO_SMALL:
    case SSL_R_EE_KEY_TOO_SMALL:
    case SSL_R_CA_KEY_TOO_SMALL:
    case SSL_R_CA_MD_TOO_WEAK:
      return true;
    default:
      return false;
  }
}

long RemainingMs(const timeval& end) {
  timeval now;
  gettimeofday(&now, nullptr);
  return (end.tv_sec - now.tv_sec) * 1000L + (end.tv_usec - now.tv_usec) / 1000L;
}

// Waits until the socket is ready for events, in slices so that stopped is asked as it goes:
// false once the deadline has passed or the handshake is stopped.
bool WaitForSocket(int s, short events, const timeval& end, const TlsStopCheck& stopped) {
  for (;;) {
    if (stopped && stopped()) return false;
    long left = RemainingMs(end);
    if (left <= 0) return false;
    pollfd p = {s, events, 0};
    int ready = poll(&p, 1, static_cast<int>(left < kStopSliceMs ? left : kStopSliceMs));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) return !(stopped && stopped());
  }
}

// Runs the handshake on the socket made non-blocking, so that the deadline holds however the
// server paces its bytes, and a stop ends it within a slice of its wait.
TlsResult Handshake(SSL* ssl, int s, unsigned deadlineMs, const TlsStopCheck& stopped) {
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
    if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) &&
        WaitForSocket(s, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, end, stopped)) {
      continue;
    }
    if (SSL_get_verify_result(ssl) != X509_V_OK || WeakServer())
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
  // key: what a session the server gives later is filed under; check: what the chain's check
  // met. The SSL points at both.
  OpenSslSession(SSL* ssl, std::unique_ptr<std::string> key, std::unique_ptr<ChainCheck> check)
      : ssl_(ssl), key_(std::move(key)), check_(std::move(check)) {}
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
  std::unique_ptr<std::string> key_;
  std::unique_ptr<ChainCheck> check_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<TlsSession> TlsConnect(int s, const std::string& hostName, unsigned deadlineMs,
                                       TlsResult* result, const TlsStopCheck& stopped) {
  std::string roots;
  SSL_CTX* context = ClientContext(&roots);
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
  std::unique_ptr<std::string> key(new std::string(SessionKey(s, roots, hostName)));
  std::unique_ptr<ChainCheck> check(new ChainCheck);
  if (!SetPeerName(ssl, hostName) || SSL_set_fd(ssl, s) != 1 ||
      SSL_set_ex_data(ssl, CheckIndex(), check.get()) != 1) {
    SSL_free(ssl);
    *result = TlsHandshakeFailed;
    return nullptr;
  }
  if (!key->empty()) {
    SSL_set_ex_data(ssl, KeyIndex(), key.get());
    if (SSL_SESSION* kept = KeptSession(*key)) {
      SSL_set_session(ssl, kept);
      SSL_SESSION_free(kept);
    }
  }
  *result = Handshake(ssl, s, deadlineMs, stopped);
  if (*result == TlsOk && SSL_session_reused(ssl) && !CertificateNames(ssl, hostName))
    *result = TlsUntrusted;
  // A chain passed over for its dates came through every other check: refused for them alone.
  if (*result == TlsOk && (check->outOfDates || SSL_get_verify_result(ssl) != X509_V_OK))
    *result = check->outOfDates ? TlsCertificateDates : TlsUntrusted;
  if (*result != TlsOk) {
    SSL_free(ssl);
    return nullptr;
  }
  return std::unique_ptr<TlsSession>(new OpenSslSession(ssl, std::move(key), std::move(check)));
}

}  // namespace sys

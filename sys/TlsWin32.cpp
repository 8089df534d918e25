// TLS through the system's own Schannel, reached through the security interface of secur32.dll
// (loaded from the system folder at run time). The handshake and the records run over the
// caller's socket; the server's chain is checked here, not by Schannel, so that revocation is
// taken from the cache alone and the host name is the one the caller asked for.
#include "sys/Tls.h"

#include <cstring>
#include <vector>

#include "sys/Files.h"
#include "sys/Net.h"
#include "sys/ServerChainWin32.h"
#include "sys/TlsLibrariesWin32.h"
#include "sys/WideWin32.h"

// The newer credential form (TLS_PARAMETERS) is declared only on request; it names UNICODE_STRING.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>

namespace sys {
namespace {

const ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                            ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                            ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                            ISC_REQ_MANUAL_CRED_VALIDATION;
const DWORD kWantedProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
const DWORD kOlderProtocols =
    SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
// Schannel checks nothing itself (the chain is checked here) and offers no certificate of ours.
const DWORD kCredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
// Bytes asked of the socket at a time, and the most ciphertext held while a record is still
// incomplete: a record is at most about 16 KiB, so more than this is not TLS.
const int kReadChunk = 16 * 1024;
const size_t kMaxPending = 256 * 1024;
// The longest a handshake's wait for the server goes without asking whether it is stopped.
const unsigned kStopSliceMs = 100;

// What the credential refuses to negotiate: key exchange by the server's RSA key (no forward
// secrecy), and certificates signed with SHA-1 or MD5. The rest of the floor (the size of a
// DHE group and of the keys) is checked on the connection after the handshake, where every
// system tells it alike.
UNICODE_STRING Name(const wchar_t* text) {
  UNICODE_STRING name;
  name.Length = static_cast<USHORT>(wcslen(text) * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  name.Buffer = const_cast<wchar_t*>(text);
  return name;
}

CRYPTO_SETTINGS Disabled(eTlsAlgorithmUsage usage, const wchar_t* algorithm) {
  CRYPTO_SETTINGS setting;
  ZeroMemory(&setting, sizeof setting);
  setting.eAlgorithmUsage = usage;
  setting.strCngAlgId = Name(algorithm);
  return setting;
}

bool Acquire(const TlsFunctions& f, void* authData, CredHandle* credentials) {
  TimeStamp expiry;
  wchar_t package[] = UNISP_NAME_W;
  return f.sspi->AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr,
                                           authData, nullptr, nullptr, credentials,
                                           &expiry) == SEC_E_OK;
}

// Client credentials for TLS 1.2 and 1.3 alone. Systems that know the newer credential form take
// the older protocols as disabled; the others take the wanted ones as enabled, and the oldest
// of them know no TLS 1.3 and refuse its name.
bool AcquireClientCredentials(const TlsFunctions& f, CredHandle* credentials) {
  CRYPTO_SETTINGS disabled[] = {
      Disabled(TlsParametersCngAlgUsageKeyExchange, L"RSA"),
      Disabled(TlsParametersCngAlgUsageCertSig, L"SHA1"),
      Disabled(TlsParametersCngAlgUsageCertSig, L"MD5"),
  };
  TLS_PARAMETERS parameters;
  ZeroMemory(&parameters, sizeof parameters);
  parameters.grbitDisabledProtocols = kOlderProtocols;
  parameters.cDisabledCrypto = sizeof disabled / sizeof disabled[0];
  parameters.pDisabledCrypto = disabled;
  SCH_CREDENTIALS current;
  ZeroMemory(&current, sizeof current);
  current.dwVersion = SCH_CREDENTIALS_VERSION;
  current.dwFlags = kCredentialFlags;
  current.cTlsParameters = 1;
  current.pTlsParameters = &parameters;
  if (Acquire(f, &current, credentials)) return true;
  SCHANNEL_CRED older;
  ZeroMemory(&older, sizeof older);
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.dwFlags = kCredentialFlags;
  older.grbitEnabledProtocols = kWantedProtocols;
  if (Acquire(f, &older, credentials)) return true;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  return Acquire(f, &older, credentials);
}

// Handshake failures that are about the server's certificate rather than the protocol.
bool IsCertificateStatus(SECURITY_STATUS status) {
  switch (status) {
    case SEC_E_UNTRUSTED_ROOT:
    case SEC_E_CERT_EXPIRED:
    case SEC_E_WRONG_PRINCIPAL:
    case SEC_E_CERT_UNKNOWN:
    case static_cast<SECURITY_STATUS>(CERT_E_UNTRUSTEDROOT):
    case static_cast<SECURITY_STATUS>(CERT_E_EXPIRED):
    case static_cast<SECURITY_STATUS>(CERT_E_CN_NO_MATCH):
    case static_cast<SECURITY_STATUS>(CRYPT_E_REVOKED):
      return true;
    default:
      return false;
  }
}

SecBuffer Buffer(unsigned long type, void* data = nullptr, unsigned long size = 0) {
  SecBuffer buffer;
  buffer.cbBuffer = size;
  buffer.BufferType = type;
  buffer.pvBuffer = data;
  return buffer;
}

SecBufferDesc Buffers(SecBuffer* buffers, unsigned long count) {
  SecBufferDesc desc;
  desc.ulVersion = SECBUFFER_VERSION;
  desc.cBuffers = count;
  desc.pBuffers = buffers;
  return desc;
}

class SchannelSession : public TlsSession {
 public:
  SchannelSession(const TlsFunctions& f, int s, const std::wstring& hostName)
      : f_(f), socket_(s), hostName_(hostName) {
    SecInvalidateHandle(&credentials_);
    SecInvalidateHandle(&context_);
  }
  ~SchannelSession() override {
    if (SecIsValidHandle(&context_)) f_.sspi->DeleteSecurityContext(&context_);
    if (SecIsValidHandle(&credentials_)) f_.sspi->FreeCredentialsHandle(&credentials_);
  }

  TlsResult Handshake(unsigned deadlineMs, const TlsStopCheck& stopped);
  int Send(const void* data, int length) override;
  int Receive(void* data, int length) override;
  int Buffered() const override { return static_cast<int>(plain_.size() - plainRead_); }
  void Shutdown() override;

 private:
  // Reads what the socket has onto the held ciphertext: the count, 0 at its end, -1 on an error
  // or, with a deadline, when it passes or a stop comes first.
  int ReadMore(bool bounded, uint32_t deadline);
  // Waits for the socket to become readable: false when the deadline passes or the handshake is
  // stopped first.
  bool WaitReadable(uint32_t deadline);
  bool SendAll(const void* data, size_t length);
  // Runs handshake messages until the context is complete, from the held ciphertext, reading
  // more as needed (before the first step too when readFirst).
  TlsResult Negotiate(bool bounded, uint32_t deadline, bool readFirst);
  TlsResult CheckPeer();
  // Keeps the last `extra` bytes of the held ciphertext, which the system did not consume.
  void KeepExtra(const SecBuffer* extra);
  // Decrypts every whole record held, so that Buffered() tells all there is to read before the
  // socket must be asked; false on an error.
  bool DecryptWhole();

  const TlsFunctions& f_;
  const int socket_;
  const std::wstring hostName_;
  TlsStopCheck stopped_;  // the handshake's, empty when nothing stops it
  CredHandle credentials_;
  CtxtHandle context_;
  SecPkgContext_StreamSizes sizes_ = {};
  std::vector<char> cipher_;  // received and not yet decrypted
  std::vector<char> plain_;   // decrypted; read up to plainRead_
  size_t plainRead_ = 0;
  std::vector<char> record_;  // one record as it is encrypted and sent
  bool peerClosed_ = false;
  bool failed_ = false;
  bool shutDown_ = false;
};

int SchannelSession::ReadMore(bool bounded, uint32_t deadline) {
  if (cipher_.size() >= kMaxPending) return -1;
  if (bounded && !WaitReadable(deadline)) return -1;
  size_t held = cipher_.size();
  cipher_.resize(held + kReadChunk);
  int n = NetRecv(socket_, cipher_.data() + held, kReadChunk);
  cipher_.resize(held + (n > 0 ? n : 0));
  return n;
}

bool SchannelSession::WaitReadable(uint32_t deadline) {
  for (;;) {
    if (stopped_ && stopped_()) return false;
    int32_t left = static_cast<int32_t>(deadline - TickCount());
    if (left <= 0) return false;
    unsigned slice = static_cast<unsigned>(left) < kStopSliceMs ? left : kStopSliceMs;
    // A stop's shutdown, where it wakes the wait, makes the socket look readable.
    if (NetWaitReadable(socket_, slice)) return !(stopped_ && stopped_());
  }
}

bool SchannelSession::SendAll(const void* data, size_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    int n = NetSend(socket_, next, static_cast<int>(length));
    if (n <= 0) return false;
    next += n;
    length -= n;
  }
  return true;
}

void SchannelSession::KeepExtra(const SecBuffer* extra) {
  if (!extra || extra->cbBuffer == 0 || extra->cbBuffer > cipher_.size()) {
    cipher_.clear();
    return;
  }
  std::memmove(cipher_.data(), cipher_.data() + cipher_.size() - extra->cbBuffer, extra->cbBuffer);
  cipher_.resize(extra->cbBuffer);
}

TlsResult SchannelSession::Negotiate(bool bounded, uint32_t deadline, bool readFirst) {
  bool read = readFirst;
  for (;;) {
    if (read) {
      int n = ReadMore(bounded, deadline);
      // A server that answers and closes before a whole handshake message came does not speak
      // TLS (a plain HTTP server answers the hello with an error page).
      if (n == 0 && !cipher_.empty()) return TlsHandshakeFailed;
      if (n <= 0) return TlsConnectionLost;
    }
    const bool first = !SecIsValidHandle(&context_);
    SecBuffer in[2] = {Buffer(SECBUFFER_TOKEN, cipher_.data(), cipher_.size()),
                       Buffer(SECBUFFER_EMPTY)};
    SecBuffer out[1] = {Buffer(SECBUFFER_TOKEN)};
    SecBufferDesc inDesc = Buffers(in, 2);
    SecBufferDesc outDesc = Buffers(out, 1);
    ULONG attributes = 0;
    TimeStamp expiry;
    SECURITY_STATUS status = f_.sspi->InitializeSecurityContextW(
        &credentials_, first ? nullptr : &context_, const_cast<wchar_t*>(hostName_.c_str()),
        kContextFlags, 0, 0, first ? nullptr : &inDesc, 0, first ? &context_ : nullptr, &outDesc,
        &attributes, &expiry);
    // What the system answers goes out even when the step failed: it is then the alert that
    // tells the server why.
    bool sent = true;
    if (out[0].pvBuffer) {
      if (out[0].cbBuffer > 0) sent = SendAll(out[0].pvBuffer, out[0].cbBuffer);
      f_.sspi->FreeContextBuffer(out[0].pvBuffer);
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      read = true;
      continue;
    }
    if (!first) KeepExtra(in[1].BufferType == SECBUFFER_EXTRA ? &in[1] : nullptr);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      return IsCertificateStatus(status) ? TlsUntrusted : TlsHandshakeFailed;
    }
    if (!sent) return TlsConnectionLost;
    if (status == SEC_E_OK) return TlsOk;
    read = cipher_.empty();
  }
}

// The key exchange keeps past traffic secret even if the server's key is taken later: always
// in TLS 1.3; in TLS 1.2 an ephemeral elliptic-curve exchange, or an ephemeral finite-field one
// over a group of 2048 bits or more. (The client offers no static ECDH suite, so a plain ECDH
// reported here is the ephemeral one; some systems name it so.) A group whose size the system
// does not report (Wine's reports none) is not known to be strong, and is refused.
// The elliptic-curve key exchanges, which the headers name only for newer systems than the
// program is built for.
const ALG_ID kEcdh = ALG_CLASS_KEY_EXCHANGE | ALG_TYPE_DH | 5;
const ALG_ID kEcdhEphemeral = ALG_CLASS_KEY_EXCHANGE | (7 << 9) | 6;

bool ForwardSecret(const SecPkgContext_ConnectionInfo& connection) {
  if (connection.dwProtocol & SP_PROT_TLS1_3_CLIENT) return true;
  switch (connection.aiExch) {
    case kEcdhEphemeral:
    case kEcdh:
      return true;
    case CALG_DH_EPHEM:
      return connection.dwExchStrength >= 2048;
    default:
      return false;
  }
}

TlsResult SchannelSession::CheckPeer() {
  SecPkgContext_ConnectionInfo connection;
  ZeroMemory(&connection, sizeof connection);
  if (f_.sspi->QueryContextAttributesW(&context_, SECPKG_ATTR_CONNECTION_INFO, &connection) !=
          SEC_E_OK ||
      (connection.dwProtocol & kWantedProtocols) == 0) {
    return TlsHandshakeFailed;
  }
  if (!ForwardSecret(connection)) return TlsUntrusted;
  if (f_.sspi->QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK ||
      sizes_.cbMaximumMessage == 0) {
    return TlsHandshakeFailed;
  }
  PCCERT_CONTEXT certificate = nullptr;
  if (f_.sspi->QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                       &certificate) != SEC_E_OK ||
      !certificate) {
    return TlsUntrusted;
  }
  ChainVerdict verdict = CheckServerChain(f_, certificate, hostName_);
  f_.freeCertificate(certificate);
  switch (verdict) {
    case ChainVerdict::Trusted: return TlsOk;
    case ChainVerdict::OutOfDates: return TlsCertificateDates;
    default: return TlsUntrusted;
  }
}

TlsResult SchannelSession::Handshake(unsigned deadlineMs, const TlsStopCheck& stopped) {
  stopped_ = stopped;
  if (!AcquireClientCredentials(f_, &credentials_)) {
    SecInvalidateHandle(&credentials_);
    return TlsUnavailable;
  }
  const uint32_t deadline = TickCount() + deadlineMs;
  TlsResult result = Negotiate(true, deadline, false);
  if (result == TlsOk) result = CheckPeer();
  // Application data that came with the last handshake message.
  if (result == TlsOk && !DecryptWhole()) result = TlsHandshakeFailed;
  stopped_ = TlsStopCheck();  // the caller's check is not kept past its call
  return result;
}

bool SchannelSession::DecryptWhole() {
  if (plainRead_ == plain_.size()) {
    plain_.clear();
    plainRead_ = 0;
  }
  while (!cipher_.empty() && !peerClosed_) {
    SecBuffer buffers[4] = {Buffer(SECBUFFER_DATA, cipher_.data(), cipher_.size()),
                            Buffer(SECBUFFER_EMPTY), Buffer(SECBUFFER_EMPTY),
                            Buffer(SECBUFFER_EMPTY)};
    SecBufferDesc desc = Buffers(buffers, 4);
    SECURITY_STATUS status = f_.sspi->DecryptMessage(&context_, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return true;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
      return false;
    }
    const SecBuffer* extra = nullptr;
    for (const SecBuffer& buffer : buffers) {
      // The record is decrypted in place: its bytes are taken before the rest moves up.
      if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer) {
        const char* data = static_cast<const char*>(buffer.pvBuffer);
        plain_.insert(plain_.end(), data, data + buffer.cbBuffer);
      }
      if (buffer.BufferType == SECBUFFER_EXTRA) extra = &buffer;
    }
    KeepExtra(extra);
    if (status == SEC_I_CONTEXT_EXPIRED) peerClosed_ = true;
    // The server sends handshake messages after the handshake (session tickets, a new key, a
    // renegotiation): the context takes them, and a new certificate is checked like the first.
    if (status == SEC_I_RENEGOTIATE &&
        (Negotiate(false, 0, false) != TlsOk || CheckPeer() != TlsOk)) {
      return false;
    }
  }
  return true;
}

int SchannelSession::Receive(void* data, int length) {
  if (length <= 0) return 0;
  for (;;) {
    int buffered = Buffered();
    if (buffered > 0) {
      int n = buffered < length ? buffered : length;
      std::memcpy(data, plain_.data() + plainRead_, n);
      plainRead_ += n;
      return n;
    }
    if (peerClosed_) return 0;
    if (failed_) return -1;
    int n = ReadMore(false, 0);
    if (n == 0) {
      peerClosed_ = true;
      continue;
    }
    if (n < 0) return -1;
    if (!DecryptWhole()) failed_ = true;
  }
}

int SchannelSession::Send(const void* data, int length) {
  if (failed_ || length < 0) return -1;
  const char* next = static_cast<const char*>(data);
  record_.resize(sizes_.cbHeader + sizes_.cbMaximumMessage + sizes_.cbTrailer);
  int left = length;
  while (left > 0) {
    unsigned long chunk =
        static_cast<unsigned long>(left) < sizes_.cbMaximumMessage ? left : sizes_.cbMaximumMessage;
    char* header = record_.data();
    std::memcpy(header + sizes_.cbHeader, next, chunk);
    SecBuffer buffers[4] = {
        Buffer(SECBUFFER_STREAM_HEADER, header, sizes_.cbHeader),
        Buffer(SECBUFFER_DATA, header + sizes_.cbHeader, chunk),
        Buffer(SECBUFFER_STREAM_TRAILER, header + sizes_.cbHeader + chunk, sizes_.cbTrailer),
        Buffer(SECBUFFER_EMPTY)};
    SecBufferDesc desc = Buffers(buffers, 4);
    if (f_.sspi->EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) return -1;
    // The trailer may come out shorter than its room; the parts lie one after another.
    if (!SendAll(header, buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer)) {
      return -1;
    }
    next += chunk;
    left -= static_cast<int>(chunk);
  }
  return length;
}

void SchannelSession::Shutdown() {
  if (shutDown_ || !SecIsValidHandle(&context_)) return;
  shutDown_ = true;
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer token[1] = {Buffer(SECBUFFER_TOKEN, &type, sizeof type)};
  SecBufferDesc tokenDesc = Buffers(token, 1);
  if (f_.sspi->ApplyControlToken(&context_, &tokenDesc) != SEC_E_OK) return;
  SecBuffer out[1] = {Buffer(SECBUFFER_TOKEN)};
  SecBufferDesc outDesc = Buffers(out, 1);
  ULONG attributes = 0;
  TimeStamp expiry;
  f_.sspi->InitializeSecurityContextW(&credentials_, &context_,
                                      const_cast<wchar_t*>(hostName_.c_str()), kContextFlags, 0,
                                      0, nullptr, 0, nullptr, &outDesc, &attributes, &expiry);
  if (out[0].pvBuffer) {
    if (out[0].cbBuffer > 0) SendAll(out[0].pvBuffer, out[0].cbBuffer);
    f_.sspi->FreeContextBuffer(out[0].pvBuffer);
  }
}

}  // namespace

std::unique_ptr<TlsSession> TlsConnect(int s, const std::string& hostName, unsigned deadlineMs,
                                       TlsResult* result, const TlsStopCheck& stopped) {
  TlsResult ignored;
  if (!result) result = &ignored;
  const TlsFunctions& f = Tls();
  if (!f.Complete()) {
    *result = TlsUnavailable;
    return nullptr;
  }
  std::unique_ptr<SchannelSession> session(new SchannelSession(f, s, Wide(hostName)));
  *result = session->Handshake(deadlineMs, stopped);
  if (*result != TlsOk) return nullptr;
  return std::unique_ptr<TlsSession>(session.release());
}

}  // namespace sys

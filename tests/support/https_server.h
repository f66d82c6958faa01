#pragma once
// A web server of the tests' own on 127.0.0.1 (an ephemeral port), speaking
// HTTPS with the test certificate authority's server certificate from
// tests/support/update_tls (ca.pem, server.pem, server.key; test keys only).
// Each path answers with its status and body; a path marked silent accepts
// the request and never answers. Runs on the GUI thread's event loop.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <map>
#include <set>
#include <string>

namespace tavrin::test {

inline QByteArray ReadTlsFixture(const char *name) {
  QFile f(QStringLiteral(TAVRIN_TEST_TLS_DIR "/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A detached Ed25519 signature over `data` with the test signing key
// (sign.key; its public half is sign.pub), 64 raw bytes.
inline QByteArray SignWithTestKey(const QByteArray &data) {
  const QByteArray pem = ReadTlsFixture("sign.key");
  BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
  EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  QByteArray sig(64, '\0');
  size_t len = 64;
  if (!key || !ctx || EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                     reinterpret_cast<const unsigned char *>(data.constData()),
                     static_cast<size_t>(data.size())) != 1)
    sig.clear();
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return sig;
}

class HttpsServer {
public:
  struct Answer {
    int status = 200;
    QByteArray body;
  };

  HttpsServer() {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(QSslCertificate(ReadTlsFixture("server.pem")));
    c.setPrivateKey(QSslKey(ReadTlsFixture("server.key"), QSsl::Ec));
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(c);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
      while (auto *s = qobject_cast<QSslSocket *>(server_.nextPendingConnection()))
        Serve(s);
    });
  }
  bool Listen() { return server_.listen(QHostAddress::LocalHost, 0); }
  QString Base() const { return QStringLiteral("https://127.0.0.1:%1/").arg(server_.serverPort()); }
  // The test CA that signed the server's certificate.
  static QList<QSslCertificate> Ca() { return {QSslCertificate(ReadTlsFixture("ca.pem"))}; }

  std::map<std::string, Answer> answers; // by path ("/images/...")
  std::set<std::string> silent;
  std::vector<std::string> requested;

private:
  void Serve(QSslSocket *s) {
    auto *buffer = new QByteArray;
    QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
    QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QSslSocket::readyRead, s, [this, s, buffer] {
      buffer->append(s->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0)
        return;
      const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
      const std::string path = line.size() > 1 ? line[1].toStdString() : std::string();
      buffer->clear();
      requested.push_back(path);
      if (silent.count(path))
        return;
      Answer a{404, "not here"};
      if (const auto it = answers.find(path); it != answers.end())
        a = it->second;
      QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                         QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" +
                         a.body;
      s->write(reply);
      s->disconnectFromHost();
    });
  }

  QSslServer server_;
};

} // namespace tavrin::test

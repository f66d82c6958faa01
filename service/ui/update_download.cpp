/*
 * Fetches the published version line and the set-up program over HTTPS, and turns a verified
 * set-up program into a private executable file. Both fetches go through HttpsGet, which holds its
 * caller in a local event loop until the reply finishes or is aborted. The set-up path takes the
 * signature first, then the program, checks the two in memory and writes to disk only after that.
 * A failing stage leaves its own result code, which SetupResultText turns into words. The extra
 * certificate list is shared state that outlives a call.
 */
#include "service/ui/update_download.h"

#include "service/update_check.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// The list is made on first use and handed out by reference, so the setter and HttpsGet work on
// the same one.
QList<QSslCertificate> &ExtraCas() {
  static QList<QSslCertificate> cas;
  return cas;
}

// The private folder for downloads: made with mode 0700, and refused when it
// is not a folder of this user's alone.
QString PrivateUpdateDir(QString *error) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  if (base.isEmpty() || !QDir().mkpath(base)) {
    *error = QStringLiteral("no folder for the download");
    return {};
  }
  const QString dir = base + QStringLiteral("/update");
  const QByteArray d = QFile::encodeName(dir);
  // An existing folder is no failure here, but mkdir leaves its mode as it was, so the checks
  // below decide whether it is used.
  if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST) {
    *error = QStringLiteral("the download folder cannot be made");
    return {};
  }
  // lstat looks at the name itself, so a symbolic link is refused even when it points to a folder.
  // The mask 077 covers the group's and others' rights: 0700 & 077 is 0 and passes, 0750 & 077 is
  // 050 and is refused.
  struct stat st {};
  if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    *error = QStringLiteral("the download folder is not private");
    return {};
  }
  return dir;
}

} // namespace

// Replaces the whole list; an empty one takes the extras away again. It counts for fetches begun
// afterwards.
void SetExtraCaCertificates(const QList<QSslCertificate> &cas) { ExtraCas() = cas; }

FetchResult HttpsGet(const QString &url, int timeoutMs, qint64 maxBytes, int totalMs,
                     const std::function<void(qint64, qint64)> &progress) {
  FetchResult r;
  const QUrl u(url);
  if (!u.isValid() || u.scheme() != QLatin1String("https")) {
    r.error = QStringLiteral("not an https address");
    return r;
  }
  QNetworkAccessManager manager;
  QNetworkRequest request(u);
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!ExtraCas().isEmpty())
    ssl.addCaCertificates(ExtraCas());
  request.setSslConfiguration(ssl);
  request.setTransferTimeout(timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply *reply = manager.get(request);
  QEventLoop loop;
  // abort() ends the reply with an error of its own; this flag lets the code after the loop name
  // the size as the cause.
  bool tooBig = false;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                   [&](qint64 received, qint64 total) {
                     // An unknown total is -1 and never trips this test, so then the bytes
                     // received decide. An announced length above the limit stops the transfer at
                     // the first report.
                     if (received > maxBytes || total > maxBytes) {
                       tooBig = true;
                       reply->abort();
                       return;
                     }
                     if (progress)
                       progress(received, total);
                   });
  QTimer whole;
  if (totalMs > 0) {
    whole.setSingleShot(true);
    // The abort makes the reply finish, which in turn ends the loop. With totalMs 0 the timer
    // never starts and only the transfer time-out applies.
    QObject::connect(&whole, &QTimer::timeout, reply, &QNetworkReply::abort);
    whole.start(totalMs);
  }
  // A reply that has already finished will not signal again, so entering the loop then would wait
  // forever.
  if (!reply->isFinished())
    loop.exec();
  r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (tooBig) {
    r.error = QStringLiteral("the answer is too large");
  } else if (reply->error() != QNetworkReply::NoError) {
    r.error = reply->errorString();
  } else if (r.httpStatus != 200) {
    r.error = QStringLiteral("the server answered %1").arg(r.httpStatus);
  } else {
    r.body = reply->readAll();
    // The limit itself is allowed: with maxBytes 4096, a body of 4096 bytes passes and one of 4097
    // fails.
    r.ok = r.body.size() <= maxBytes;
    if (!r.ok)
      r.error = QStringLiteral("the answer is too large");
  }
  reply->deleteLater();
  return r;
}

LatestVersion FetchLatestVersion(const QString &base, const QString &currentVersion) {
  LatestVersion v;
  const FetchResult f = HttpsGet(QString::fromStdString(VersionFileUrl(base.toStdString())),
                                 kUpdateFetchTimeoutMs, kVersionFileMaxBytes, kVersionFetchTotalMs);
  if (!f.ok)
    return v;
  v.fetched = true;
  const std::string line = VersionFileFirstLine(std::string_view(f.body.constData(), f.body.size()));
  v.line = QString::fromLatin1(line.c_str());
  v.newer = IsNewerVersion(line, currentVersion.toStdString());
  return v;
}

SetupDownload DownloadVerifiedSetup(const QString &base,
                                    const std::function<void(qint64, qint64)> &progress,
                                    const QByteArray &publicKeyPem) {
  SetupDownload d;
  const std::string b = base.toStdString();
  const FetchResult sig = HttpsGet(QString::fromStdString(SignatureUrl(b)), kUpdateFetchTimeoutMs,
                                   4096, kVersionFetchTotalMs);
  // A 404 means the server has no signature file. Other failures, such as a time-out, keep the
  // default result DownloadFailed with the fetch's error text.
  if (!sig.ok && sig.httpStatus == 404) {
    d.result = SetupResult::SignatureMissing;
    return d;
  }
  if (!sig.ok) {
    d.error = sig.error;
    return d;
  }
  const FetchResult setup = HttpsGet(QString::fromStdString(SetupUrl(b)), kUpdateFetchTimeoutMs,
                                     kSetupMaxBytes, 0, progress);
  if (!setup.ok) {
    d.error = setup.error;
    return d;
  }
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(setup.body.constData()),
                                       static_cast<size_t>(setup.body.size()));
  const std::string_view sigText(sig.body.constData(), static_cast<size_t>(sig.body.size()));
  const SignatureCheck check =
      publicKeyPem.isEmpty()
          ? VerifyDetachedSignature(bytes, sigText)
          : VerifyDetachedSignature(bytes, sigText,
                                    std::string_view(publicKeyPem.constData(),
                                                     static_cast<size_t>(publicKeyPem.size())));
  if (check == SignatureCheck::Missing) {
    d.result = SetupResult::SignatureMissing;
    return d;
  }
  if (check != SignatureCheck::Valid) {
    d.result = SetupResult::SignatureInvalid;
    return d;
  }
  // Only the bytes that were checked go into the file, and the file is a new
  // one of this user's alone; it can be run once it is complete.
  d.result = SetupResult::SaveFailed;
  // The result is already SaveFailed, so the early returns from here on need to set only the error
  // text.
  const QString dir = PrivateUpdateDir(&d.error);
  if (dir.isEmpty())
    return d;
  QByteArray name = QFile::encodeName(dir + QStringLiteral("/Tavrin_Setup-XXXXXX"));
  // mkstemp creates a file that did not exist before and writes its real name over the X
  // characters in this buffer.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    d.error = QStringLiteral("the download cannot be saved");
    return d;
  }
  const char *p = setup.body.constData();
  qint64 left = setup.body.size();
  bool ok = true;
  // write may take fewer bytes than offered: of 1000 bytes it may take 600, and the next round
  // offers the other 400. An interrupted call is simply repeated.
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    p += n;
    left -= n;
  }
  // The right to run the file is given last, so a file whose writing or flushing failed never gets
  // it.
  ok = ok && ::fsync(fd) == 0 && ::fchmod(fd, 0700) == 0;
  // close stands first in the condition so that the descriptor is released even when an earlier
  // step failed.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(name.constData());
    d.error = QStringLiteral("the download cannot be saved");
    return d;
  }
  d.result = SetupResult::Ready;
  d.path = QFile::decodeName(name);
  return d;
}

QString SetupResultText(const SetupDownload &d) {
  switch (d.result) {
  case SetupResult::Ready: return {};
  case SetupResult::DownloadFailed:
    return QStringLiteral("Unable to download the update! %1").arg(d.error);
  case SetupResult::SignatureMissing:
    return QStringLiteral("The update has no signature: it was not kept and will not be started.");
  case SetupResult::SignatureInvalid:
    return QStringLiteral("The update's signature is not valid: it was not kept and will not be started.");
  case SetupResult::SaveFailed:
    return QStringLiteral("Unable to save the update! %1").arg(d.error);
  }
  return {};
}

bool StartSetupProgram(const QString &path) {
  const QFileInfo f(path);
  // An absolute path makes the outcome independent of the current folder.
  if (!f.isAbsolute() || !f.isFile() || !f.isExecutable())
    return false;
  return QProcess::startDetached(f.absoluteFilePath(), {});
}

} // namespace tavrin

#pragma once
// The update check's traffic with the maker's web server: HTTPS only, with
// the certificates checked and time-outs on every fetch, and the set-up
// program downloaded into a folder of the user's own, checked against its
// signature and only then kept, with the rights to run it.
//
// The fetches run on the GUI thread in a local event loop (no link lock is
// held; the window stays alive), one at a time.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>

namespace tavrin {

struct FetchResult {
  bool ok = false;
  int httpStatus = 0;  // 0 when no answer came
  QByteArray body;
  QString error;       // why, when not ok
};

// GETs an https:// address (any other scheme is refused). timeoutMs limits
// the silence between two pieces of the answer and, with totalMs > 0, the
// whole fetch; at most maxBytes are taken. `progress` (received, total; total
// -1 when unknown) is told as the answer arrives.
FetchResult HttpsGet(const QString &url, int timeoutMs, qint64 maxBytes, int totalMs = 0,
                     const std::function<void(qint64, qint64)> &progress = {});

// Certificate authorities trusted besides the system's (tests).
void SetExtraCaCertificates(const QList<QSslCertificate> &cas);

// The version check: the first line of the version file at `base`.
struct LatestVersion {
  bool fetched = false;
  QString line;
  bool newer = false;
};
LatestVersion FetchLatestVersion(const QString &base, const QString &currentVersion);

enum class SetupResult { Ready, DownloadFailed, SignatureMissing, SignatureInvalid, SaveFailed };
struct SetupDownload {
  SetupResult result = SetupResult::DownloadFailed;
  QString path;  // Ready: the verified file, executable, in the private folder
  QString error; // what went wrong, for the message
};
// Downloads the set-up program and its signature from `base` into the
// private folder (AppLocalDataLocation/update, mode 0700), checks the
// signature over the bytes received and keeps the file only when it is
// valid. `publicKeyPem` empty: the maker's key.
SetupDownload DownloadVerifiedSetup(const QString &base,
                                    const std::function<void(qint64, qint64)> &progress = {},
                                    const QByteArray &publicKeyPem = {});
// The text to show for a result other than Ready.
QString SetupResultText(const SetupDownload &d);

// Starts the verified set-up file itself (no shell, no search path).
bool StartSetupProgram(const QString &path);

inline constexpr int kUpdateFetchTimeoutMs = 10000;
inline constexpr int kVersionFetchTotalMs = 15000;
inline constexpr qint64 kVersionFileMaxBytes = 4096;
inline constexpr qint64 kSetupMaxBytes = 512ll << 20;

} // namespace tavrin

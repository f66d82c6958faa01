// The update check's traffic against a loopback HTTPS server of the test's
// own (test certificate authority, test signing key): version files newer,
// equal and garbage, a missing file, a server that never answers, a server
// the program does not trust, and set-up programs with a good, a bad and no
// signature.
#include "service/ui/update_download.h"

#include "service/update_check.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The leading slash is part of the key under which the test server looks up its answers. Code that
// appends a path to the base address skips it.
constexpr const char *kVersionPath = "/images/documents/software/TAVRIN.txt";
constexpr const char *kSetupPath = "/images/documents/software/Tavrin_Setup.run";
constexpr const char *kSigPath = "/images/documents/software/Tavrin_Setup.run.sig";


// Each test gets a running loopback server, whose certificate authority is added to those the
// program accepts, and an empty data folder. Tests fill server.answers by path; a path without an
// entry gives a 404.
class UpdateDownloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.Listen());
    SetExtraCaCertificates(test::HttpsServer::Ca());
  }
  // The extra authorities are set through a free function and outlive the fixture, so they are
  // emptied before the next test.
  void TearDown() override { SetExtraCaCertificates({}); }

  test::TempDir dir;
  // Must follow dir, whose path it takes. Downloads kept under the user's data folder then land in
  // the temporary one and vanish with it.
  test::ScopedEnv data{"XDG_DATA_HOME", dir.path()};
  test::HttpsServer server;
};

TEST_F(UpdateDownloadTest, TheVersionFileIsComparedWithTheProgramsVersion) {
  // Only the first line counts, with CR LF or LF at its end. An equal version is not newer, and an
  // unreadable one counts as fetched but not newer.
  const struct {
    QByteArray file;
    bool newer;
  } cases[] = {{"2.0.0\r\nnotes", true}, {"1.9.9\n", false}, {"\x01garbage\xff", false}};
  for (const auto &c : cases) {
    server.answers[kVersionPath] = {200, c.file};
    const LatestVersion v = FetchLatestVersion(server.Base(), QStringLiteral("1.9.9"));
    EXPECT_TRUE(v.fetched) << c.file.toStdString();
    EXPECT_EQ(v.newer, c.newer) << c.file.toStdString();
  }
  // The last answer of the loop is still served. Its bytes are read as Latin-1, one character
  // each, so 0xFF is kept rather than replaced as invalid UTF-8.
  EXPECT_EQ(FetchLatestVersion(server.Base(), "1.9.9").line, QString::fromLatin1("\x01garbage\xff"));

  server.answers.erase(kVersionPath);
  const LatestVersion missing = FetchLatestVersion(server.Base(), "1.9.9");
  EXPECT_FALSE(missing.fetched) << "404";
  EXPECT_FALSE(missing.newer);
}

TEST_F(UpdateDownloadTest, FetchesFailCleanlyWhenTheyCannotBeTrusted) {
  server.answers[kVersionPath] = {200, "2.0.0"};
  // The + 1 skips the path's leading slash, as the base address already ends with one.
  const QString url = server.Base() + QLatin1String(kVersionPath + 1);

  QString plain = url;
  plain.replace(QLatin1String("https:"), QLatin1String("http:"));
  EXPECT_FALSE(HttpsGet(plain, 1000, 100).ok) << "plain HTTP is refused";

  // Only the trust is taken away; the same address works again below once the authority is back,
  // so the failure can be laid to the certificate.
  SetExtraCaCertificates({});
  const FetchResult untrusted = HttpsGet(url, 5000, 100);
  EXPECT_FALSE(untrusted.ok) << "a certificate the program does not trust";
  EXPECT_TRUE(untrusted.body.isEmpty());
  SetExtraCaCertificates(test::HttpsServer::Ca());
  EXPECT_TRUE(HttpsGet(url, 5000, 100).ok);
  // The last argument limits the body in bytes: "2.0.0" has five, which fits in 100 but not in 3.
  EXPECT_FALSE(HttpsGet(url, 5000, 3).ok) << "larger than allowed";

  server.silent.insert(kVersionPath + 0);
  QElapsedTimer t;
  t.start();
  const FetchResult silent = HttpsGet(url, 300, 100);
  EXPECT_FALSE(silent.ok);
  // No response line arrived, so there is no HTTP status to report and it stays 0.
  EXPECT_EQ(silent.httpStatus, 0);
  // The bound is far above the 300 ms limit so that a slow machine does not fail the test.
  EXPECT_LT(t.elapsed(), 60000) << "the silence ends the fetch";
}

TEST_F(UpdateDownloadTest, ASetupIsKeptAndStartableOnlyWithAGoodSignature) {
  const QByteArray setup = "#!/bin/sh\necho installing\n" + QByteArray(3000, 'x');
  const QByteArray pub = test::ReadTlsFixture("sign.pub");
  server.answers[kSetupPath] = {200, setup};

  // The signature is served as Base64 with a line end, which the check has to accept.
  server.answers[kSigPath] = {200, test::SignWithTestKey(setup).toBase64() + "\n"};
  const SetupDownload good = DownloadVerifiedSetup(server.Base(), {}, pub);
  ASSERT_EQ(good.result, SetupResult::Ready) << good.error.toStdString();
  const QFileInfo f(good.path);
  EXPECT_TRUE(f.isExecutable());
  // The kept file must be unreadable to group and others, and its folder closed to others, so that
  // other users cannot read or swap a set-up waiting to be run.
  EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_EQ(QFileInfo(f.absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther), 0);
  QFile kept(good.path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), setup);

  // A well-formed signature by the right key, but over other bytes: the refusal comes from the
  // content.
  server.answers[kSigPath] = {200, test::SignWithTestKey(setup + "tampered").toBase64()};
  const SetupDownload bad = DownloadVerifiedSetup(server.Base(), {}, pub);
  EXPECT_EQ(bad.result, SetupResult::SignatureInvalid);
  EXPECT_TRUE(bad.path.isEmpty());
  EXPECT_FALSE(SetupResultText(bad).isEmpty());

  // An empty key argument selects the program's built-in key.
  EXPECT_EQ(DownloadVerifiedSetup(server.Base(), {}, {}).result, SetupResult::SignatureInvalid)
      << "the maker's key does not take the test key's signature";

  server.answers.erase(kSigPath);
  EXPECT_EQ(DownloadVerifiedSetup(server.Base(), {}, pub).result, SetupResult::SignatureMissing);
  // An empty signature file counts as missing, just like the 404 before it, and not as invalid.
  server.answers[kSigPath] = {200, ""};
  EXPECT_EQ(DownloadVerifiedSetup(server.Base(), {}, pub).result, SetupResult::SignatureMissing);

  // The good signature is put back, so the missing set-up is the one reason left for a failure.
  server.answers[kSigPath] = {200, test::SignWithTestKey(setup).toBase64() + "\n"};
  server.answers.erase(kSetupPath);
  EXPECT_EQ(DownloadVerifiedSetup(server.Base(), {}, pub).result, SetupResult::DownloadFailed);
  // Five attempts failed since the good one, and none may leave a file in the folder.
  EXPECT_EQ(QDir(f.absolutePath()).entryList(QDir::Files).size(), 1) << "only the good one was kept";

  EXPECT_FALSE(StartSetupProgram(QStringLiteral("relative/setup")));
  EXPECT_FALSE(StartSetupProgram(QString::fromStdString(dir / "missing")));
}

} // namespace
} // namespace tavrin

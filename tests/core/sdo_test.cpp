// SDO and NMT client: byte-exact frames against a scripted adapter.
#include "link/sdo.h"

#include "link/can_recorder.h"
#include "link/link_state.h"
#include "link/sdo_frames.h"
#include "tests/support/fake_can.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;
using test::SentFrame;

// Each test plays the drive through the bus's responder and then compares the frames the client
// sent byte for byte. The time-out, the recorder's counts and the monitor are shared by the whole
// program, so they are set afresh before each test, and the time-out is put back afterwards.
class SdoFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(can.ok());
    savedTimeout = SdoTimeout.load();
    // Short, because a silent drive costs two full waits, here 80 ms.
    SdoTimeout = 40;
    CanStatsClear();
    CanMonitorReset();
  }
  void TearDown() override { SdoTimeout = savedTimeout; }

  // Answers every request to 0x600 + node but aborts with the next scripted
  // reply; an empty one is left unanswered.
  void Script(std::vector<Bytes> replies, int node = 1) {
    // The queue is shared through a pointer so that the lambda can remove replies from it without
    // being mutable, and copies of the lambda would still use up one and the same queue.
    auto queue = std::make_shared<std::vector<Bytes>>(std::move(replies));
    can.bus->responder = [this, queue, node](const SentFrame &f) {
      // An abort uses up no reply, so a script lists only answers to real requests. Once the queue
      // is empty the drive falls silent, which is how several tests provoke a time-out.
      if (f.cob != 0x600 + node || f.data[0] == 0x80 || queue->empty())
        return;
      Bytes reply = queue->front();
      queue->erase(queue->begin());
      if (!reply.empty())
        can.bus->Push(0x580 + node, reply);
    };
  }
  // The list covers the whole test, not just the last transfer, so tests with several transfers
  // note the count beforehand and look from there.
  std::vector<Bytes> SentBytes() {
    std::vector<Bytes> out;
    for (const SentFrame &f : can.bus->Sent())
      out.push_back(f.Bytes());
    return out;
  }

  test::FakeCanSession can;
  // The initial value matters only if the assertion in SetUp fails: TearDown still runs then and
  // writes this back.
  int32_t savedTimeout = 2000;
};

// Command 0x4B announces two data bytes, and 37 02 is read low byte first as 0x0237.
TEST_F(SdoFrameTest, ExpeditedUploadReadsTheValueLittleEndian) {
  Script({{0x4B, 0x41, 0x60, 0x00, 0x37, 0x02, 0x00, 0x00}});
  ASSERT_EQ(SdoUpload(1, 0x6041, 0), 0);
  EXPECT_EQ(SdoValue, 0x0237);
  EXPECT_EQ(SdoSize, 2);
  auto sent = can.bus->Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cob, 0x601);
  EXPECT_EQ(sent[0].Bytes(), (Bytes{0x40, 0x41, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // Both frames are noted in the recorder.
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0x601].Count, 1);
  EXPECT_EQ(CanIdStats[0x601].Direction, 1);
  EXPECT_EQ(CanIdStats[0x581].Count, 1);
  EXPECT_EQ(CanIdStats[0x581].Direction, 0);
}

// The remote request comes first and carries a length and first byte that would pass for an
// answer. The client has to pass over it and go on waiting for the data frame, whose 0x4F
// announces the single byte 0x12.
TEST_F(SdoFrameTest, RemoteRequestOnTheReplyIdentifierIsNoReply) {
  can.bus->responder = [this](const SentFrame &f) {
    if (f.cob != 0x601)
      return;
    can.bus->PushRemote(0x581, 8, 0x4B); // would read as an expedited reply
    can.bus->Push(0x581, {0x4F, 0x41, 0x60, 0x00, 0x12, 0x00, 0x00, 0x00});
  };
  ASSERT_EQ(SdoUpload(1, 0x6041, 0), 0);
  EXPECT_EQ(SdoValue, 0x12);
  EXPECT_EQ(SdoSize, 1);
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0x581].Count, 2) << "the remote request is recorded all the same";
}

// Bits 2 and 3 of the command count the unused bytes: 0x47 holds 1 there, so 4 - 1 = 3 bytes are
// valid. All four data bytes are 0xFE, so an unused byte leaking into the value would show, and so
// would sign extension, since one byte must read as 254.
TEST_F(SdoFrameTest, ExpeditedUploadSizesAndZeroExtension) {
  const struct {
    uint8_t cs;
    int32_t value;
    int size;
  } cases[] = {{0x4F, 0xFE, 1}, {0x4B, 0xFEFE, 2}, {0x47, 0xFEFEFE, 3}, {0x43, int32_t(0xFEFEFEFE), 4}};
  for (const auto &c : cases) {
    Script({{c.cs, 0x00, 0x20, 0x05, 0xFE, 0xFE, 0xFE, 0xFE}});
    ASSERT_EQ(SdoUpload(1, 0x2000, 5), 0) << std::hex << int(c.cs);
    EXPECT_EQ(SdoValue, c.value);
    EXPECT_EQ(SdoSize, c.size);
  }
}

// The unused-byte count goes into bits 2 and 3: n = 2 gives 0x23 + (2 << 2) = 0x2B, and n = 1
// gives 0x23 + (3 << 2) = 0x2F. With n = 0 the command is 0x22, which states no size.
TEST_F(SdoFrameTest, ExpeditedDownloadCommandBytes) {
  const struct {
    int n;
    Bytes frame;
  } cases[] = {
      {2, {0x2B, 0x40, 0x60, 0x00, 0x0F, 0x00, 0x00, 0x00}},
      {0, {0x22, 0x40, 0x60, 0x00, 0x0F, 0x00, 0x00, 0x00}},
      {1, {0x2F, 0x40, 0x60, 0x00, 0x0F, 0x00, 0x00, 0x00}},
      {4, {0x23, 0x40, 0x60, 0x00, 0x0F, 0x00, 0x00, 0x00}},
  };
  for (const auto &c : cases) {
    Script({{0x60, 0x40, 0x60, 0x00, 0, 0, 0, 0}});
    // Frames of earlier cases stay in the list, so this case's request stands at the index equal
    // to the count before the call.
    size_t before = can.bus->Sent().size();
    ASSERT_EQ(SdoDownload(1, 0x6040, 0, 0x000F, c.n), 0) << c.n;
    EXPECT_EQ(SentBytes().at(before), c.frame) << c.n;
  }
  // n 3 leaves only the three low bytes of the value.
  const SdoFrame three = SdoExpeditedDownloadFrame(0x2000, 1, 0xAABBCCDD, 3);
  EXPECT_EQ(Bytes(three.Data, three.Data + three.Length),
            (Bytes{0x27, 0x00, 0x20, 0x01, 0xDD, 0xCC, 0xBB, 0x00}));
}

// The sequence is request, 40 ms of waiting, the same request, 40 ms more, then an abort that
// names the object. Result 1 stands for silence, and the error counter rises by one for the whole
// transfer, not once per attempt.
TEST_F(SdoFrameTest, SilentDriveGetsTheRequestTwiceThenAnAbort) {
  const int32_t errors = CommErrCount.load();
  const int64_t t0 = LinkMillis();
  EXPECT_EQ(SdoUpload(1, 0x6041, 0), 1);
  EXPECT_EQ(CommErrCount.load(), errors + 1);
  auto sent = can.bus->Sent();
  ASSERT_EQ(sent.size(), 3u);
  const Bytes req{0x40, 0x41, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(sent[0].Bytes(), req);
  EXPECT_EQ(sent[1].Bytes(), req);
  EXPECT_EQ(sent[2].Bytes(), (Bytes{0x80, 0x41, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(sent[2].cob, 0x601);
  EXPECT_GE(sent[1].ms - sent[0].ms, 40);
  EXPECT_GE(LinkMillis() - t0, 80);

  // The same for the expedited download; its reply check sees no frame.
  can.bus->responder = nullptr;
  EXPECT_EQ(SdoDownload(1, 0x6040, 0, 6, 2), 1);
  EXPECT_EQ(CommErrCount.load(), errors + 2);
  // Three frames from the upload and three from the download.
  EXPECT_EQ(can.bus->Sent().size(), 6u);
}

// The empty first reply makes the first attempt time out. That alone counts as an error, even
// though the repeat then succeeds.
TEST_F(SdoFrameTest, SecondAttemptAnsweredSucceeds) {
  Script({{}, {0x4F, 0x41, 0x60, 0x00, 0x07, 0, 0, 0}});
  const int32_t errors = CommErrCount.load();
  ASSERT_EQ(SdoUpload(1, 0x6041, 0), 0);
  EXPECT_EQ(SdoValue, 7);
  EXPECT_EQ(CommErrCount.load(), errors + 1);
  EXPECT_EQ(can.bus->Sent().size(), 2u); // no abort
}

// Ten bytes travel as 7 + 3. The last segment's command is toggle 0x10, plus four unused bytes
// shifted left by one, 0x08, plus the last-segment bit 0x01, which makes 0x19. That frame is sent
// with only its four used bytes.
TEST_F(SdoFrameTest, SegmentedDownloadOfTenBytes) {
  Script({{0x60, 0x00, 0x30, 0x02, 0, 0, 0, 0}, {0x20, 0, 0, 0, 0, 0, 0, 0}, {0x30, 0, 0, 0, 0, 0, 0, 0}});
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(SdoDownloadSegmented(1, 0x3000, 2, data, 10), 0);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x21, 0x00, 0x30, 0x02, 0x0A, 0x00, 0x00, 0x00},
                                             {0x00, 0, 1, 2, 3, 4, 5, 6},
                                             {0x19, 7, 8, 9}}));
}

TEST_F(SdoFrameTest, SegmentedDownloadFailures) {
  // Fourteen bytes fill two segments, so the first one is never the last and its reply is really
  // checked.
  const uint8_t data[14] = {};
  // A segment reply with the wrong toggle is aborted.
  Script({{0x60, 0x00, 0x30, 0x02, 0, 0, 0, 0}, {0x30, 0, 0, 0, 0, 0, 0, 0}});
  // The first segment has toggle 0 and should be confirmed with 0x20; 0x30 carries toggle 1.
  EXPECT_EQ(SdoDownloadSegmented(1, 0x3000, 2, data, 14), 2);
  EXPECT_EQ(SentBytes().back(), (Bytes{0x80, 0x00, 0x30, 0x02, 0, 0, 0, 0}));
  // A silent segment is not repeated: abort and 1, no error counted.
  const int32_t errors = CommErrCount.load();
  size_t before = can.bus->Sent().size();
  Script({{0x60, 0x00, 0x30, 0x02, 0, 0, 0, 0}});
  // The script holds only the reply to the initiate request, so the first segment meets silence.
  EXPECT_EQ(SdoDownloadSegmented(1, 0x3000, 2, data, 14), 1);
  EXPECT_EQ(CommErrCount.load(), errors);
  EXPECT_EQ(can.bus->Sent().size(), before + 3); // initiate, segment, abort
  // Nothing to send: refused before any frame.
  before = can.bus->Sent().size();
  EXPECT_EQ(SdoDownloadSegmented(1, 0x3000, 2, data, 0), 2);
  EXPECT_EQ(can.bus->Sent().size(), before);
}

// A wrong answer ends the transfer at once with 2, without the repeat that silence brings. The
// frame count tells whether an abort followed: one frame is the request alone, two are request and
// abort. An upload answered for another object or subindex is aborted, while one with the wrong
// kind of command is not; a download aborts in both situations.
TEST_F(SdoFrameTest, RepliesThatEndTheTransferWith2) {
  const Bytes abortReply{0x80, 0x41, 0x60, 0x00, 0x00, 0x00, 0x02, 0x06};
  const struct {
    const char *what;
    Bytes reply;
    bool abortSent;
  } uploads[] = {
      {"abort from the drive", abortReply, false},
      {"download reply to an upload", {0x60, 0x41, 0x60, 0x00, 0, 0, 0, 0}, false},
      {"segmented reply to an expedited upload", {0x41, 0x41, 0x60, 0x00, 9, 0, 0, 0}, false},
      {"other object", {0x4B, 0x42, 0x60, 0x00, 0x37, 0x02, 0, 0}, true},
      {"other subindex", {0x4B, 0x41, 0x60, 0x01, 0x37, 0x02, 0, 0}, true},
      {"short reply", {0x4B, 0x41, 0x60, 0x00, 0x37}, false},
  };
  for (const auto &c : uploads) {
    Script({c.reply});
    // A marker no reply contains, to prove that a failed upload leaves the last value alone.
    SdoValue = 12345;
    size_t before = can.bus->Sent().size();
    EXPECT_EQ(SdoUpload(1, 0x6041, 0), 2) << c.what;
    EXPECT_EQ(SdoValue, 12345) << c.what;
    EXPECT_EQ(can.bus->Sent().size() - before, c.abortSent ? 2u : 1u) << c.what;
  }

  const struct {
    const char *what;
    Bytes reply;
    bool abortSent;
  } downloads[] = {
      {"abort from the drive", abortReply, false},
      {"wrong command", {0x43, 0x40, 0x60, 0x00, 0, 0, 0, 0}, true},
      {"late reply for another object", {0x60, 0x41, 0x60, 0x00, 0, 0, 0, 0}, true},
  };
  for (const auto &c : downloads) {
    Script({c.reply});
    size_t before = can.bus->Sent().size();
    EXPECT_EQ(SdoDownload(1, 0x6040, 0, 6, 2), 2) << c.what;
    EXPECT_EQ(can.bus->Sent().size() - before, c.abortSent ? 2u : 1u) << c.what;
  }
}

// A frame the adapter will not take is reported as 2, not as the 1 of a silent drive, and no abort
// goes out after it.
TEST_F(SdoFrameTest, RefusedSendEndsWith2) {
  can.bus->refuseSends = true;
  EXPECT_EQ(SdoUpload(1, 0x6041, 0), 2);
  EXPECT_EQ(SdoDownload(1, 0x6040, 0, 1, 2), 2);
  EXPECT_EQ(SdoUploadSegmented(1, 0x2440, 0, 0), 2);
  EXPECT_EQ(can.bus->Sent().size(), 0u);
}

TEST_F(SdoFrameTest, SystemResetIsNotAwaited) {
  // Long enough that waiting for a reply even once would break the 500 ms limit below.
  SdoTimeout = 2000;
  const int64_t t0 = LinkMillis();
  EXPECT_EQ(SdoDownload(1, 0x4007, 0, SystemResetCommand, 2), 0);
  EXPECT_LT(LinkMillis() - t0, 500);
  auto sent = SentBytes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{0x2B, 0x07, 0x40, 0x00, 0xA5, 0x5A, 0x00, 0x00}));

  // Only the command itself goes unanswered: a value that merely shares its
  // low 16 bits is a write like any other, and a silent drive fails it.
  SdoTimeout = 20;
  // Bit 16 is set on top of the command, so the client has to compare the full value, not just the
  // two bytes it would send for a reset.
  EXPECT_EQ(SdoDownload(1, 0x4007, 0, 0x10000 | SystemResetCommand, 4), 1);
  EXPECT_GE(SentBytes().size(), 2u);
}

// The command argument is an index from 0 to 3, not the byte on the wire. The frame goes to
// identifier 0 and holds just the command byte and the node number.
TEST_F(SdoFrameTest, NmtCommands) {
  const struct {
    int command;
    uint8_t cs;
  } cases[] = {{0, 0x01}, {1, 0x02}, {2, 0x80}, {3, 0x81}};
  for (const auto &c : cases) {
    NmtCommand(c.command, 5);
    auto sent = can.bus->Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().cob, 0);
    EXPECT_EQ(sent.back().Bytes(), (Bytes{c.cs, 0x05})) << c.command;
  }
  // An index outside the table sends nothing and records nothing, so both counts stay at 4.
  NmtCommand(4, 5);
  EXPECT_EQ(can.bus->Sent().size(), 4u);
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0].Count, 4);
}

// The client asks for each segment with an alternating toggle, 0x60 and then 0x70. The string
// comparison also needs a zero byte right after the tenth character.
TEST_F(SdoFrameTest, SegmentedUploadRequestsEachSegment) {
  Script({{0x41, 0x40, 0x24, 0x00, 10, 0, 0, 0},
          {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g'},
          {0x19, 'h', 'i', 'j', 0, 0, 0, 0}}); // toggle 1, 4 unused, last
  ASSERT_EQ(SdoUploadSegmented(1, 0x2440, 0, 0), 0);
  EXPECT_STREQ(reinterpret_cast<const char *>(SdoBlock), "abcdefghij");
  EXPECT_EQ(SdoBlockLength, 10);
  EXPECT_EQ(SdoSize, 10);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x40, 0x40, 0x24, 0x00, 0, 0, 0, 0},
                                             {0x60, 0, 0, 0, 0, 0, 0, 0},
                                             {0x70, 0, 0, 0, 0, 0, 0, 0}}));
}

// After the single 0x61 request the three segments arrive unasked, though their toggles still
// alternate and only the third has the last bit. The data counts from 0 to 20, so a lost or
// swapped segment would show in the block.
TEST_F(SdoFrameTest, StreamedUploadSendsOneSegmentRequest) {
  can.bus->responder = [this](const SentFrame &f) {
    if (f.data[0] == 0x40) {
      can.bus->Push(0x581, {0x41, 0x40, 0x24, 0x00, 21, 0, 0, 0});
    } else if (f.data[0] == 0x61) {
      for (int s = 0; s < 3; ++s) {
        uint8_t cs = static_cast<uint8_t>((s & 1) << 4 | (s == 2 ? 1 : 0));
        can.bus->Push(0x581, {cs, uint8_t(7 * s), uint8_t(7 * s + 1), uint8_t(7 * s + 2),
                              uint8_t(7 * s + 3), uint8_t(7 * s + 4), uint8_t(7 * s + 5),
                              uint8_t(7 * s + 6)});
      }
    }
  };
  ASSERT_EQ(SdoUploadSegmented(1, 0x2440, 0, 1), 0);
  EXPECT_EQ(SdoBlockLength, 21);
  for (int i = 0; i < 21; ++i)
    EXPECT_EQ(SdoBlock[i], i);
  EXPECT_EQ(SdoBlock[21], 0);
  EXPECT_EQ(SentBytes().size(), 2u);
  EXPECT_EQ(SentBytes()[1], (Bytes{0x61, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SdoFrameTest, SegmentedUploadFailuresKeepTheLastBlock) {
  // 0x09 is the last-segment bit plus four unused bytes, which leaves three characters.
  Script({{0x41, 0x40, 0x24, 0x00, 3, 0, 0, 0}, {0x09, 'o', 'k', 'y', 0, 0, 0, 0}});
  ASSERT_EQ(SdoUploadSegmented(1, 0x2440, 0, 0), 0);
  ASSERT_STREQ(reinterpret_cast<const char *>(SdoBlock), "oky");

  std::vector<Bytes> longUpload{{0x41, 0x40, 0x24, 0x00, 0x2C, 0x01, 0, 0}}; // 300 bytes
  // 43 segments are needed, as 42 * 7 is only 294.
  for (int s = 0; s < 43; ++s)
    longUpload.push_back({uint8_t((s & 1) << 4 | (s == 42 ? 1 : 0)), 1, 2, 3, 4, 5, 6, 7});
  const struct {
    const char *what;
    std::vector<Bytes> replies;
    int result;
  } cases[] = {
      {"expedited reply", {{0x4B, 0x40, 0x24, 0x00, 1, 0, 0, 0}}, 2},
      {"other object", {{0x41, 0x41, 0x24, 0x00, 3, 0, 0, 0}}, 2},
      {"wrong toggle", {{0x41, 0x40, 0x24, 0x00, 14, 0, 0, 0}, {0x10, 1, 2, 3, 4, 5, 6, 7}}, 2},
      {"not a segment", {{0x41, 0x40, 0x24, 0x00, 14, 0, 0, 0}, {0x43, 1, 2, 3, 4, 5, 6, 7}}, 2},
      {"short segment", {{0x41, 0x40, 0x24, 0x00, 7, 0, 0, 0}, {0x01, 1, 2, 3}}, 2},
      {"more than the block holds", longUpload, 2},
      {"silent after the first segment", {{0x41, 0x40, 0x24, 0x00, 14, 0, 0, 0}, {0x00, 1, 2, 3, 4, 5, 6, 7}}, 1},
  };
  for (const auto &c : cases) {
    Script(c.replies);
    EXPECT_EQ(SdoUploadSegmented(1, 0x2440, 0, 0), c.result) << c.what;
    // The abort names the object that was asked for, 0x2440, even when the reply named another.
    EXPECT_EQ(SentBytes().back(), (Bytes{0x80, 0x40, 0x24, 0x00, 0, 0, 0, 0})) << c.what;
    // Data, length and size must all still describe the earlier upload, including after cases that
    // had already received a valid segment.
    EXPECT_STREQ(reinterpret_cast<const char *>(SdoBlock), "oky") << c.what;
    EXPECT_EQ(SdoBlockLength, 3) << c.what;
    EXPECT_EQ(SdoSize, 3) << c.what;
  }
}

TEST_F(SdoFrameTest, UploadOf255BytesFitsTheBlock) {
  std::vector<Bytes> replies{{0x41, 0x40, 0x24, 0x00, 0xFF, 0, 0, 0}};
  for (int s = 0; s < 36; ++s) // 36 * 7 = 252, then 3
    replies.push_back({uint8_t((s & 1) << 4), uint8_t(s), 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
  // Segment 36 has an even number, so its toggle is 0, and four of its seven bytes are unused.
  replies.push_back({uint8_t(0x09), 0xBB, 0xBB, 0xBB, 0, 0, 0, 0});
  Script(replies);
  ASSERT_EQ(SdoUploadSegmented(1, 0x2440, 0, 0), 0);
  EXPECT_EQ(SdoBlockLength, 255);
  EXPECT_EQ(SdoBlock[252], 0xBB);
  EXPECT_EQ(SdoBlock[254], 0xBB);
  // The terminating zero comes after the 255 data bytes, so the block needs room for 256.
  EXPECT_EQ(SdoBlock[255], 0);
}

} // namespace
} // namespace tavrin

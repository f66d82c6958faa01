// The Linux kernel's own CAN access (raw CAN sockets) on interface can<line>.
// The bit rate of a kernel interface is set outside the program (it needs
// network administration rights): the configured rate is not applied here.
#include "link/can_drivers.h"

#include "link/can_libs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tavrin {

// Fills out from one kernel frame and folds controller errors into status, whose flags stay set
// until something clears them. Time counts steps of 100 microseconds, cut to 32 bits: a stamp of
// 2.0005 s is 2000500 us and gives 20005.
CanRxResult SocketCanToFrame(const struct can_frame &in, int64_t timeUs, CanFrame &out,
                             CanBusState &status) {
  out.Time = static_cast<int32_t>(timeUs / 100);
  if (in.can_id & CAN_ERR_FLAG) {
    const canid_t err = in.can_id & CAN_ERR_MASK;
    if (err & CAN_ERR_CRTL) {
      if (in.data[1] & (CAN_ERR_CRTL_RX_OVERFLOW | CAN_ERR_CRTL_TX_OVERFLOW))
        status.Overrun = 1;
      if (in.data[1] & (CAN_ERR_CRTL_RX_WARNING | CAN_ERR_CRTL_TX_WARNING))
        status.Warning = 1;
    }
    if (err & CAN_ERR_BUSOFF)
      status.BusOff = 1;
    // Tested after bus-off, so a frame that reports both ends with BusOff clear. Overrun is left
    // as it is.
    if (err & CAN_ERR_RESTARTED) {
      status.BusOff = 0;
      status.Warning = 0;
    }
    out.CobId = 0;
    out.Dlc = in.can_dlc > 8 ? 8 : in.can_dlc;
    std::memcpy(out.Data, in.data, sizeof out.Data);
    // Protocol and acknowledge errors become error codes of the SJA1000 form:
    // kind in bits 7-6, bit 5 while receiving, the segment in bits 4-0 (the
    // kernel's locations are the same segment numbers).
    if (err & CAN_ERR_ACK)
      return {CanRxKind::Error, true, 0x20 | 0x19};
    // Reached only without an acknowledge error, which wins when both are reported. The first
    // matching type decides the kind; the rest stay at 0xC0, "other error". Example: a stuff error
    // while sending at location 10 gives 0x80 | 0x00 | 0x0A = 0x8A.
    if (err & CAN_ERR_PROT) {
      const uint8_t type = in.data[2];
      uint8_t kind = 0xC0;
      if (type & CAN_ERR_PROT_BIT)
        kind = 0x00;
      else if (type & CAN_ERR_PROT_FORM)
        kind = 0x40;
      else if (type & CAN_ERR_PROT_STUFF)
        kind = 0x80;
      const uint8_t dir = (type & CAN_ERR_PROT_TX) ? 0x00 : 0x20;
      return {CanRxKind::Error, true, static_cast<uint8_t>(kind | dir | (in.data[3] & 0x1F))};
    }
    return {CanRxKind::Error, false, 0};
  }
  // Frames with a 29-bit identifier are not stored: apart from Time, out keeps its old content.
  if (in.can_id & CAN_EFF_FLAG)
    return {CanRxKind::Other};
  out.CobId = static_cast<int32_t>(in.can_id & CAN_SFF_MASK);
  out.Dlc = static_cast<uint8_t>((in.can_dlc & CanDlcLengthMask) |
                                 ((in.can_id & CAN_RTR_FLAG) ? CanDlcRemote : 0));
  std::memcpy(out.Data, in.data, sizeof out.Data);
  return {CanRxKind::Data};
}

namespace {

class SocketCanDriver final : public CanDriver {
public:
  ~SocketCanDriver() override { Close(); }

  int Api() const override { return CanApiSocketCan; }
  bool Load() override { return true; }

  // Each failure after the socket exists closes it, so fd_ is -1 again. A line outside 0-3 falls
  // back to can0.
  bool Open(const CanBitTiming &, int line) override {
    if (line < 0 || line > 3)
      line = 0;
    fd_ = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
    if (fd_ < 0)
      return false; // no kernel CAN support
    struct ifreq ifr {};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "can%d", line);
    if (ioctl(fd_, SIOCGIFINDEX, &ifr) < 0) {
      Close();
      return false;
    }
    // A raw CAN socket delivers no error frames by default; without this filter the error branch
    // of SocketCanToFrame would never run.
    can_err_mask_t errMask = CAN_ERR_MASK;
    setsockopt(fd_, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errMask, sizeof errMask);
    // Makes the kernel attach the time stamp that Receive looks for; without it timeUs stays 0.
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    struct sockaddr_can addr {};
    addr.can_family = AF_CAN;
    addr.can_ifindex = ifr.ifr_ifindex;
    if (bind(fd_, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0) {
      Close();
      return false;
    }
    return true;
  }

  // There is nothing to reset here; the result only tells whether the socket is open.
  bool Restart() override { return fd_ >= 0; }

  int Release() override {
    Close();
    return 0;
  }

  // len must be at most 8, the size of frame.data. The socket is non-blocking, so a full send
  // queue gives false at once instead of waiting.
  bool Send(int cob, int len, const uint8_t *data) override {
    struct can_frame frame {};
    frame.can_id = static_cast<canid_t>(cob) & CAN_SFF_MASK;
    frame.can_dlc = static_cast<uint8_t>(len);
    if (len > 0)
      std::memcpy(frame.data, data, static_cast<size_t>(len));
    return write(fd_, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame);
  }

  CanRxResult Receive(CanFrame &out, CanBusState &status) override {
    struct can_frame frame {};
    struct iovec iov {
      &frame, sizeof frame
    };
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(struct timeval))];
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(sizeof frame))
      return {}; // nothing waiting, an error, or a short read
    int64_t timeUs = 0;
    for (struct cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMP) {
        struct timeval tv;
        // The control data need not be aligned for a timeval, so its bytes are copied out instead
        // of being read through a cast pointer.
        std::memcpy(&tv, CMSG_DATA(c), sizeof tv);
        timeUs = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
      }
    }
    return SocketCanToFrame(frame, timeUs, out, status);
  }

private:
  void Close() {
    if (fd_ >= 0)
      close(fd_);
    // Marks the socket as closed, so that Release followed by the destructor cannot close a
    // descriptor number that has since been reused.
    fd_ = -1;
  }

  int fd_ = -1;
};

} // namespace

std::unique_ptr<CanDriver> MakeSocketCanDriver() { return std::make_unique<SocketCanDriver>(); }

} // namespace tavrin

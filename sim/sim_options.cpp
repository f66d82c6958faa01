/*
 * Turns the argument list into a SimOptions, and a single --fault text into a Fault. Both parsers
 * fill a local value and copy it to *out only once the input is accepted, so after a false return
 * *out is as the caller left it. Options and keys are read from left to right, and the rules that
 * join several of them are checked after the loop, because they may come in any order. Nothing is
 * opened, written or started here: the caller acts on the result.
 */
#include "sim/sim_options.h"

#include "link/drv_obj.h"
#include "sim/object_store.h"

#include <cerrno>
#include <cstdlib>

namespace tavrin::sim {

namespace {

// The ranges and defaults in this text are typed by hand, not taken from the parsers, so a change
// to an option in ParseSimOptions or ParseFaultOption has to be repeated here.
const char *const kUsage =
    "Usage: tavrin-sim [options]\n"
    "Simulates one drive for the program. Runs until interrupted (Ctrl+C, SIGTERM).\n"
    "\n"
    "  --node N              node id / Modbus slave address (default 1)\n"
    "  --tcp PORT            serve Modbus TCP on 127.0.0.1:PORT (0: any free port)\n"
    "  --rtu                 serve Modbus RTU on a new pseudo-terminal and print its path\n"
    "  --rtu-link PATH       also make PATH a symbolic link to that pseudo-terminal\n"
    "                        (implies --rtu)\n"
    "  --can PATH            join the CAN test bus at PATH as CANopen node N, with its\n"
    "                        heartbeat (a bus is started at PATH when none runs there)\n"
    "  --tcp-address ADDR    listen on that loopback address (127.x.x.x; default\n"
    "                        127.0.0.1): drives on 127.0.0.2, 127.0.0.3, ... at one\n"
    "                        port make a subnet for the network scan\n"
    "  --baud N              on the RTU line answer only at N baud (9600, 19200, 38400,\n"
    "                        57600, 115200); sets Baud_Rate to match\n"
    "  --can-bitrate K       on the CAN bus hear only adapters at K kbit/s (125, 250,\n"
    "                        500, 1000)\n"
    "  --labelling CODE      the CAN node runs the labelling firmware with application\n"
    "                        code CODE (0x60-0x6F or 0x42; other codes are refused by\n"
    "                        the panel) and streams its process data on request\n"
    "  --more-node N[@BAUD]  one more drive (sample objects) at node N on the RTU line\n"
    "                        (at BAUD baud, default the --baud one) and the CAN bus;\n"
    "                        may be given several times\n"
    "  --write-settings DIR  write DIR/Vorn/TAVRIN.CFG for the program: Modbus TCP to\n"
    "                        127.0.0.1 at the --tcp port, this node id (other settings\n"
    "                        already in that file are kept); start the program with\n"
    "                        XDG_DATA_HOME=DIR\n"
    "  --set OBJ=VALUE       set an object before serving; OBJ is a row number or an\n"
    "                        object name (e.g. Serial_Number=1234, 83=0x10); VALUE is\n"
    "                        decimal, 0x hex, or a decimal fraction for float objects\n"
    "  --identity KEY=VALUE  change one field of the drive's identity (what the program\n"
    "                        reads when it connects; see --help-identity); without it\n"
    "                        the drive is the sample model P1608-1 ETH, ready to connect\n"
    "  --help-identity       list the identity keys\n"
    "  --fault KIND[,KEY=VALUE...]\n"
    "                        make the drive fail requests (Modbus RTU and TCP), from\n"
    "                        the first one on; may be given several times (the first\n"
    "                        that matches a request applies). KIND:\n"
    "                          silence     no reply, the request is not executed\n"
    "                          delay       the reply comes ms=N milliseconds late\n"
    "                          exception   a Modbus exception reply (code=N, default 4)\n"
    "                          bad-crc     RTU: the reply's CRC is wrong\n"
    "                          disconnect  TCP: the connection is closed instead of a\n"
    "                                      reply (RTU: no reply)\n"
    "                        KEY:\n"
    "                          object=NAME|ROW   the registers of one object\n"
    "                          regs=FIRST[-LAST] a register range (e.g. regs=0x4000-0x40FF)\n"
    "                          count=N           only the next N matching requests\n"
    "                                            (default: every one)\n"
    "                          face=rtu|tcp      only on that face\n"
    "                          function=N        only for that Modbus function\n"
    "                        without object or regs every request fails; e.g.\n"
    "                          --fault silence,object=Product_Code\n"
    "                          --fault delay,regs=0x1000-0x10FF,ms=800\n"
    "                          --fault exception,object=Drive_Register,code=2,count=3\n"
    "  --store-delay MS      delay of the reply to a parameter store (default 300)\n"
    "  --echo                echo every RTU request before the reply (two-wire line)\n"
    "  --module              a communication module at address 128 on the RTU line, and\n"
    "                        the ProfiNET/Powerlink interface registers on the drive\n"
    "  --verbose             print one line per request\n"
    "  --help                show this text\n"
    "\n"
    "Example: tavrin-sim --tcp 15020 --write-settings /tmp/demo &\n"
    "         XDG_DATA_HOME=/tmp/demo tavrin\n";

// Succeeds only when the whole string is one integer within min and max, and leaves *out alone
// otherwise. Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, while a
// leading zero means octal, so "010" gives 8.
bool ParseLong(const std::string &s, long min, long max, long *out) {
  // With no digits to convert, strtol leaves end at the start of the string. For an empty string
  // that is the terminator, so the *end test below would accept it as 0.
  if (s.empty())
    return false;
  char *end = nullptr;
  // strtol sets errno when a number overflows but does not reset it on success, so a value left
  // from an earlier call would make a good number fail.
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (errno != 0 || !end || *end != '\0' || v < min || v > max)
    return false;
  *out = v;
  return true;
}

// Returns false in every case, so a parser can store its message and leave in one return
// statement. The caller may pass a null error when it does not want the text.
bool Fail(std::string *error, const std::string &message) {
  if (error)
    *error = message;
  return false;
}

// The object a fault names: a row number or an object name.
int FaultRow(const std::string &text) {
  // The number is tried first. Text that is no number, or a number outside the table, goes on to
  // the name lookup.
  long row = -1;
  if (!ParseLong(text, 0, kDrvObjRows - 1, &row))
    row = ObjectStore::FindRowByName(text);
  // Checks the result of both ways, so a caller has to test only for a negative row.
  return IsValidRow(static_cast<int>(row)) ? static_cast<int>(row) : -1;
}

} // namespace

// The position in kRates is the code, so the order of the table matters: 19200 stands at index 3
// and gives 3. The option parser also uses the -1 result to refuse speeds the drive does not have.
int DriveBaudCode(int baud) {
  static const int kRates[] = {115200, 57600, 38400, 19200, 9600};
  for (int i = 0; i < 5; ++i)
    if (kRates[i] == baud)
      return i;
  return -1;
}

std::string SimUsage() { return kUsage; }

// Splits the text at the commas, takes the first part as the kind and the others as KEY=VALUE. A
// key is accepted whatever the kind is, and a key given twice keeps its last value.
bool ParseFaultOption(const std::string &text, Fault *out, std::string *error) {
  std::vector<std::string> parts;
  // For "delay,ms=800" the first pass finds the comma at 5 and stores "delay"; the second starts
  // at 6, finds none and stores "ms=800". At least one part is stored even for an empty text, so
  // parts[0] below exists. An empty part after a trailing comma is kept and later refused as not
  // being KEY=VALUE.
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  Fault f;
  // -1 stands for no limit; it cannot be mistaken for a given count, which is at least 1.
  f.count = -1;
  f.exceptionCode = 4;
  const std::string &kind = parts[0];
  if (kind == "silence")
    f.kind = Fault::Silence;
  else if (kind == "delay")
    f.kind = Fault::Delay;
  else if (kind == "exception")
    f.kind = Fault::Exception;
  else if (kind == "bad-crc")
    f.kind = Fault::BadCrc;
  else if (kind == "disconnect")
    f.kind = Fault::Disconnect;
  else
    return Fail(error, "--fault: unknown kind \"" + kind +
                           "\" (silence, delay, exception, bad-crc, disconnect)");
  // Needed because ms=0 is a legal value, so delayMs alone could not tell whether the key was
  // given.
  bool hasMs = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string &p = parts[i];
    // Only the first equals sign separates, so a value may contain another one.
    const size_t eq = p.find('=');
    const std::string key = p.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : p.substr(eq + 1);
    auto bad = [&] { return Fail(error, "--fault: bad " + key + " \"" + value + "\""); };
    long n = 0;
    if (eq == std::string::npos) {
      return Fail(error, "--fault: \"" + p + "\" is not KEY=VALUE");
    } else if (key == "object") {
      f.row = FaultRow(value);
      if (f.row < 0)
        return Fail(error, "--fault: no object \"" + value + "\"");
    } else if (key == "regs") {
      // "0x4000-0x40FF" is cut at the dash. A single address such as "0x1000" becomes a range of
      // one register, with first and last equal. A leading dash leaves an empty first number,
      // which ParseLong refuses, so negative addresses do not get through.
      const size_t dash = value.find('-');
      long first = 0, last = 0;
      if (!ParseLong(value.substr(0, dash), 0, 0xFFFF, &first))
        return bad();
      last = first;
      if (dash != std::string::npos &&
          (!ParseLong(value.substr(dash + 1), 0, 0xFFFF, &last) || last < first))
        return bad();
      f.firstReg = static_cast<int>(first);
      f.lastReg = static_cast<int>(last);
    } else if (key == "count") {
      // The upper limit keeps the count within a 32-bit int for the cast below.
      if (!ParseLong(value, 1, 1000000000L, &n))
        return bad();
      f.count = static_cast<int>(n);
    } else if (key == "ms") {
      if (!ParseLong(value, 0, 600000, &n))
        return bad();
      f.delayMs = static_cast<int>(n);
      hasMs = true;
    } else if (key == "code") {
      if (!ParseLong(value, 1, 255, &n))
        return bad();
      f.exceptionCode = static_cast<int>(n);
    } else if (key == "face") {
      if (value == "rtu")
        f.face = Face::Rtu;
      else if (value == "tcp")
        f.face = Face::Tcp;
      else
        return bad();
    } else if (key == "function") {
      // Modbus requests use function codes 1-127, as the top bit of that byte marks an exception
      // reply.
      if (!ParseLong(value, 1, 127, &n))
        return bad();
      f.function = static_cast<int>(n);
    } else {
      return Fail(error, "--fault: unknown key \"" + key + "\"");
    }
  }
  if (f.kind == Fault::Delay && !hasMs)
    return Fail(error, "--fault: delay needs ms=N");
  // Row 0 and register 0 are valid, so a negative value is what marks either one as not given.
  if (f.row >= 0 && f.firstReg >= 0)
    return Fail(error, "--fault: give object or regs, not both");
  *out = f;
  return true;
}

// An option that needs a value takes the next argument whatever it looks like: in "--tcp --rtu"
// the port is read from "--rtu" and refused. Single values given again replace the earlier ones,
// while --set, --fault and --more-node add to their lists in the order given.
bool ParseSimOptions(const std::vector<std::string> &args, SimOptions *out, std::string *error) {
  SimOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    std::string v;
    // Moves i onto the value, so that the loop's own increment goes on to the next option: for
    // "--node 3" i goes from 0 to 1 here and to 2 in the loop.
    auto next = [&] {
      if (i + 1 >= args.size())
        return Fail(error, a + " needs a value");
      v = args[++i];
      return true;
    };
    long n = 0;
    // Both help options return at once: later arguments are not looked at and the checks after the
    // loop are skipped, so --help works without a face to serve. A bad argument before it still
    // fails.
    if (a == "--help" || a == "-h") {
      o.action = SimOptions::Action::Help;
      *out = o;
      return true;
    } else if (a == "--help-identity") {
      o.action = SimOptions::Action::HelpIdentity;
      *out = o;
      return true;
    } else if (a == "--node") {
      if (!next())
        return false;
      if (!ParseLong(v, 1, 255, &n))
        return Fail(error, "--node takes 1-255");
      o.node = static_cast<int>(n);
    } else if (a == "--tcp") {
      if (!next())
        return false;
      if (!ParseLong(v, 0, 65535, &o.tcpPort))
        return Fail(error, "--tcp takes a port 0-65535");
    } else if (a == "--rtu") {
      o.rtu = true;
    } else if (a == "--rtu-link") {
      if (!next())
        return false;
      o.rtuLink = v;
      o.rtu = true;
    } else if (a == "--can") {
      if (!next())
        return false;
      o.canPath = v;
    } else if (a == "--tcp-address") {
      if (!next())
        return false;
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (v.rfind("127.", 0) != 0)
        return Fail(error, "--tcp-address takes a loopback address (127.x.x.x)");
      o.tcpAddress = v;
    } else if (a == "--baud") {
      if (!next())
        return false;
      // The range check comes first so that the cast to int cannot lose bits; DriveBaudCode then
      // refuses values in between, such as 14400.
      if (!ParseLong(v, 1, 115200, &n) || DriveBaudCode(static_cast<int>(n)) < 0)
        return Fail(error, "--baud takes 9600, 19200, 38400, 57600 or 115200");
      o.baud = static_cast<int>(n);
    } else if (a == "--can-bitrate") {
      if (!next())
        return false;
      if (!ParseLong(v, 125, 1000, &n) || (n != 125 && n != 250 && n != 500 && n != 1000))
        return Fail(error, "--can-bitrate takes 125, 250, 500 or 1000");
      o.canBitRate = static_cast<int>(n);
    } else if (a == "--labelling") {
      if (!next())
        return false;
      if (!ParseLong(v, 0, 255, &n))
        return Fail(error, "--labelling takes an application code 0-255 (0x hex allowed)");
      o.labellingCode = static_cast<int>(n);
    } else if (a == "--more-node") {
      if (!next())
        return false;
      // "3@19200" gives node 3 at 19200 baud. Without the @ the whole text is the node, and baud
      // stays 0 until the loop at the end fills it in.
      const size_t at = v.find('@');
      SimOptions::MoreDrive m;
      long baud = 0;
      // The limit is lower than that of --node because 127 is the highest CANopen node id.
      if (!ParseLong(v.substr(0, at), 1, 127, &n))
        return Fail(error, "--more-node takes NODE[@BAUD], NODE 1-127");
      if (at != std::string::npos &&
          (!ParseLong(v.substr(at + 1), 1, 115200, &baud) || DriveBaudCode(static_cast<int>(baud)) < 0))
        return Fail(error, "--more-node: BAUD is 9600, 19200, 38400, 57600 or 115200");
      m.node = static_cast<int>(n);
      m.baud = static_cast<int>(baud);
      o.more.push_back(m);
    } else if (a == "--write-settings") {
      if (!next())
        return false;
      o.settingsDir = v;
    } else if (a == "--set") {
      if (!next())
        return false;
      o.sets.push_back(v);
    } else if (a == "--identity") {
      if (!next())
        return false;
      if (!SetIdentityField(o.identity, v, error))
        return false;
    } else if (a == "--fault") {
      if (!next())
        return false;
      Fault f;
      if (!ParseFaultOption(v, &f, error))
        return false;
      o.faults.push_back(f);
    } else if (a == "--store-delay") {
      if (!next())
        return false;
      if (!ParseLong(v, 0, 600000, &o.storeDelay))
        return Fail(error, "--store-delay takes milliseconds");
    } else if (a == "--module") {
      o.module = true;
    } else if (a == "--echo") {
      o.echo = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      return Fail(error, "unknown option " + a + " (see --help)");
    }
  }
  // Port 0 asks for any free port and counts as a server, so only a negative port means that TCP
  // was not requested.
  if (o.tcpPort < 0 && !o.rtu && o.canPath.empty())
    return Fail(error, "give --tcp PORT, --rtu and/or --can PATH (see --help)");
  if (!o.settingsDir.empty() && o.tcpPort < 0)
    return Fail(error, "--write-settings needs --tcp");
  if (!o.more.empty() && !o.rtu && o.canPath.empty())
    return Fail(error, "--more-node needs --rtu and/or --can");
  // Done last so that --baud also counts when it follows --more-node: "--more-node 3 --baud 19200"
  // puts node 3 at 19200. With no --baud the speed remains 0, which answers at any speed.
  for (SimOptions::MoreDrive &m : o.more)
    if (m.baud == 0)
      m.baud = o.baud;
  *out = o;
  return true;
}

} // namespace tavrin::sim

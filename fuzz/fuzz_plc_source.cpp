// The user-application source file as the variable-name import reads it: any
// bytes as the file's text.
//
// Checks: a refused text leaves the names as they were; the outcome and the
// names are the same with LF and with CR LF line ends; a name has at most 33
// code units and no 0; each unit of a name line comes from its own 5
// characters (a field alone gives the same unit as in the line).
#include "fuzz/fuzz_check.h"

#include "service/plc_update.h"

#include <string>
#include <string_view>
#include <vector>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);

  // Name lines: every field on its own.
  const std::u16string name = ParsePlcVarNameLine(text);
  FUZZ_CHECK(name.size() <= 33);
  for (size_t i = 0; i < name.size(); ++i) {
    FUZZ_CHECK(name[i] != 0);
    const std::u16string alone = ParsePlcVarNameLine(text.substr(5 * i, 5));
    FUZZ_CHECK(alone.size() == 1 && alone[0] == name[i]);
  }

  std::vector<PlcUserVarName> names{{-1, u"kept"}};
  const PlcSourceError e = ParsePlcSource(text, names);
  if (e != PlcSourceError::None)
    FUZZ_CHECK(names.size() == 1 && names[0].id == -1);
  for (const PlcUserVarName &n : names)
    FUZZ_CHECK(n.name.size() <= 33 && n.name.find(u'\0') == std::u16string::npos);

  if (text.find('\r') != std::string_view::npos)
    return 0;
  std::string crlf;
  for (char c : text) {
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  std::vector<PlcUserVarName> names2{{-1, u"kept"}};
  FUZZ_CHECK(ParsePlcSource(crlf, names2) == e);
  FUZZ_CHECK(names2.size() == names.size());
  for (size_t i = 0; i < names.size(); ++i)
    FUZZ_CHECK(names2[i].id == names[i].id && names2[i].name == names[i].name);
  return 0;
}

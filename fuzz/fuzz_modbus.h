#pragma once
// The transaction a Modbus reply target runs: 0 a read of n registers
// (function 3), 1 a write of one (function 6), 2 a write of n (function 16).

#include "link/modbus.h"

namespace tavrin::fuzz {

inline int RunModbusTransaction(int fn, int id, int reg, int n, const uint8_t *words) {
  if (fn == 0)
    return ReadNWords(id, reg, n);
  if (fn == 1)
    return WriteOneWord(id, reg, words);
  return WriteNWords(id, reg, n, words);
}

} // namespace tavrin::fuzz

/*
 * Holds the storage for the shared motor pick lists and the two unit factors. The lists are
 * constant and carry their own end row, so a reader needs no separate length; the factors are
 * plain globals that start at 0.
 */
#include "common/motor_lists.h"

namespace tavrin {

int32_t VelUnitsPerRpm = 0;
int32_t PosUnitsPerTurn = 0;

// The codes have gaps, so a row index is not a code: 16 stands in row 6. The -1 row must stay
// last.
const ChoiceList StepResolutionList[] = {
    {u"1  - 1/1", 1},          {u"2  - 1/2", 2},          {u"4  - 1/4", 4},
    {u"5  - 1/5", 5},          {u"8  - 1/8", 8},          {u"10 - 1/10", 10},
    {u"16 - 1/16", 16},        {u"25 - 1/25", 25},        {u"32 - 1/32", 32},
    {u"50 - 1/50", 50},        {u"64 - 1/64", 64},        {u"100 - 1/100", 100},
    {u"125 - 1/125", 125},     {u"128 - 1/128", 128},     {u"250 - 1/250", 250},
    {u"16384 - 16384", 16384}, {u"65535 - 65536", 65535}, {u"", -1},
};

const ChoiceList PolePairsList[] = {
    {u"1", 1},   {u"2", 2},   {u"3", 3},   {u"4", 4},     {u"5", 5},   {u"6", 6},   {u"7", 7},
    {u"8", 8},   {u"10", 10}, {u"11", 11}, {u"12", 12},   {u"15", 15}, {u"16", 16}, {u"20", 20},
    {u"25", 25}, {u"45", 45}, {u"50", 50}, {u"100", 100}, {u"", -1},
};

// Position is the sensor code, so order matters: entry 10 is "10: Sensorless". A new entry also
// needs the array size raised here and in the header.
const std::array<const char *, 11> FdbSensorItems = {
    "0 : Incremental Encoder",
    "1 : Hall Sensor",
    "2 : Incremental Encoder + Hall Sensor",
    "3 : Incremental Encoder + Zero",
    "4 : Multiturn Absolute Encoder SSI",
    "5 : Multiturn Abs. Enc. SSI + Inc. Enc.",
    "6 : Multiturn Absolute Encoder BiSS",
    "7 : Multiturn Abs. Enc. BiSS + Inc. Enc.",
    "8 : Singleturn Magnetic for HUVxx",
    "9 : CUI Abs Enc. Singleturn + Incr. Enc.",
    "10: Sensorless",
};

} // namespace tavrin

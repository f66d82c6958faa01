// The model decision table: for each product number the drives report, how
// the model is found. Most are found by product number and variant in
// DriveModelTable; the product numbers below have fixed rules instead.
//
// SAMPLE product data: the rule clauses name the sample rows of
// link/drive_model_data.cpp and go with them. Replace both together.
#include <algorithm>
#include <iterator>

#include "common/model_adaptation.h"

namespace tavrin {

namespace {

// Product numbers whose model is the row with the drive's product number
// and variant.
constexpr int kKeyLookupProducts[] = {
    3,    4,    5,    7,    16,   1395, 1540, 1570, 1574, 1591, 1608, 1609, 1621,
    1633, 1634, 1635, 1637, 1652, 1655, 1669, 1682, 1686, 1793, 1794, 1795, 1796,
    1798, 1801, 1808, 1812, 1813, 1817, 1827, 1830, 1832, 1846, 1848, 1856, 1857,
    1861, 1862, 1878, 1880, 1889, 1890, 1895, 1896, 1897, 1904, 1911, 1913, 1921};

constexpr int kAny = -1;

// One clause of a fixed rule: matches when every given key equals the
// drive's. The first matching clause of a rule gives the model.
struct RuleClause {
  int Product;
  int Variants[3];  // kAny in the first place: any variant; unused places kAny
  int ConfigClass;  // DriveConfigCode & 0xF00, or kAny
  char MotorLetter; // or 0 for any
  int MotorType;    // or kAny
  const char16_t *Name;
};

// clang-format off
constexpr RuleClause kFixedRules[] = {
    {1393, {kAny, kAny, kAny}, 0x300, 0, kAny, u"P1393 CO"},
    {1393, {kAny, kAny, kAny}, 0x400, 0, kAny, u"P1393 MB"},
    {1413, {1, 65, kAny}, kAny, 0, kAny, u"P1413-A CO"},
    {1413, {4, 68, kAny}, kAny, 0, kAny, u"P1413-B CO"},
    {1432, {kAny, kAny, kAny}, kAny, 'C', kAny, u"P1432 Stepper CO"},
    {1432, {kAny, kAny, kAny}, kAny, 'D', kAny, u"P1432 BLDC CO"},
    {1432, {kAny, kAny, kAny}, kAny, 'A', kAny, u"P1432 BLAC CO"},
    {1433, {kAny, kAny, kAny}, kAny, 0, 0, u"P1433 Stepper MB"},
    {1433, {kAny, kAny, kAny}, kAny, 0, 1, u"P1433 BLAC MB"},
    {1433, {kAny, kAny, kAny}, kAny, 0, 3, u"P1433 BLDC MB"},
    {1537, {kAny, kAny, kAny}, 0x300, 0, kAny, u"P1537 CO"},
    {1537, {kAny, kAny, kAny}, 0x400, 0, kAny, u"P1537 MB"},
    {1537, {kAny, kAny, kAny}, 0x700, 0, kAny, u"P1537 MB-CO"},
    {1538, {kAny, kAny, kAny}, 0x600, 0, kAny, u"P1538 EC"},
    {1538, {kAny, kAny, kAny}, 0x800, 0, kAny, u"P1538 ETH"},
    {1538, {kAny, kAny, kAny}, 0x900, 0, kAny, u"P1538 PN"},
    {1552, {17, kAny, kAny}, kAny, 0, kAny, u"P1552-A CO"},
    {1552, {20, 84, kAny}, kAny, 0, kAny, u"P1552-B CO"},
    {1554, {kAny, kAny, kAny}, 0x300, 0, kAny, u"P1554 CO"},
    {1554, {kAny, kAny, kAny}, 0x400, 0, kAny, u"P1554 MB"},
    {1559, {kAny, kAny, kAny}, kAny, 'C', kAny, u"P1559 Stepper CO"},
    {1559, {kAny, kAny, kAny}, kAny, 'D', kAny, u"P1559 BLDC CO"},
    {1573, {kAny, kAny, kAny}, 0x600, 0, kAny, u"P1573 EC"},
    {1573, {kAny, kAny, kAny}, 0x800, 0, kAny, u"P1573 ETH"},
    {1576, {1, 65, kAny}, 0x300, 0, kAny, u"P1576-A CO"},
    {1576, {1, 65, kAny}, 0x400, 0, kAny, u"P1576-A MB"},
    {1576, {4, 68, kAny}, kAny, 0, kAny, u"P1576-B CO"},
    {1587, {kAny, kAny, kAny}, 0x300, 0, kAny, u"P1587 CO"},
    {1587, {kAny, kAny, kAny}, 0x900, 0, kAny, u"P1587 PN"},
    {1593, {kAny, kAny, kAny}, kAny, 0, 0, u"P1593 Stepper CO"},
    {1593, {kAny, kAny, kAny}, kAny, 0, 3, u"P1593 BLDC CO"},
    {1601, {kAny, kAny, kAny}, 0x400, 0, kAny, u"P1601 MB"},
    {1601, {kAny, kAny, kAny}, 0x700, 0, kAny, u"P1601 MB-CO"},
    {1603, {kAny, kAny, kAny}, kAny, 'C', kAny, u"P1603 Stepper CO"},
    {1603, {kAny, kAny, kAny}, kAny, 'A', kAny, u"P1603 BLAC CO"},
    {1623, {kAny, kAny, kAny}, 0x300, 0, kAny, u"P1623 CO"},
    {1623, {kAny, kAny, kAny}, 0x600, 0, kAny, u"P1623 EC"},
    {1623, {kAny, kAny, kAny}, 0x800, 0, kAny, u"P1623 ETH"},
    {1623, {kAny, kAny, kAny}, 0x900, 0, kAny, u"P1623 PN"},
    {1671, {1, 65, kAny}, kAny, 0, kAny, u"P1671-A CO"},
    {1671, {4, 68, kAny}, kAny, 0, kAny, u"P1671-B CO"},
    {1680, {kAny, kAny, kAny}, 0x300, 0, kAny, u"P1680 CO"},
    {1680, {kAny, kAny, kAny}, 0x400, 0, kAny, u"P1680 MB"},
    {1684, {kAny, kAny, kAny}, kAny, 0, 0, u"P1684 Stepper CO"},
    {1684, {kAny, kAny, kAny}, kAny, 0, 3, u"P1684 BLDC CO"},
    {1684, {kAny, kAny, kAny}, kAny, 0, 1, u"P1684 BLAC CO"},
    {1688, {kAny, kAny, kAny}, 0x600, 0, kAny, u"P1688 EC"},
    {1688, {kAny, kAny, kAny}, 0x800, 0, kAny, u"P1688 ETH"},
    {1833, {17, kAny, kAny}, kAny, 0, kAny, u"P1833-A CO"},
    {1833, {20, 84, kAny}, kAny, 0, kAny, u"P1833-B CO"},
    {1842, {kAny, kAny, kAny}, 0x300, 0, kAny, u"P1842 CO"},
    {1842, {kAny, kAny, kAny}, 0x400, 0, kAny, u"P1842 MB"},
    {1858, {kAny, kAny, kAny}, kAny, 'C', kAny, u"P1858 Stepper CO"},
    {1858, {kAny, kAny, kAny}, kAny, 'D', kAny, u"P1858 BLDC CO"},
};
// clang-format on

bool HasFixedRule(int productNumber) {
  return std::any_of(std::begin(kFixedRules), std::end(kFixedRules),
                     [&](const RuleClause &c) { return c.Product == productNumber; });
}

bool ClauseMatches(const RuleClause &c, int variant, const DriveIdentityValues &drive) {
  if (c.Variants[0] != kAny &&
      std::find(std::begin(c.Variants), std::end(c.Variants), variant) == std::end(c.Variants))
    return false;
  if (c.ConfigClass != kAny && (drive.ConfigCode & 0xF00) != c.ConfigClass)
    return false;
  if (c.MotorLetter != 0 && drive.MotorLetter != c.MotorLetter)
    return false;
  if (c.MotorType != kAny && drive.MotorType != c.MotorType)
    return false;
  return true;
}

} // namespace

ModelEntryKind ModelEntryFor(int productNumber) {
  if (std::find(std::begin(kKeyLookupProducts), std::end(kKeyLookupProducts), productNumber) !=
      std::end(kKeyLookupProducts))
    return ModelEntryKind::Keys;
  if (HasFixedRule(productNumber))
    return ModelEntryKind::FixedRule;
  return ModelEntryKind::None;
}

ModelDecision DecideDriveModel(int productNumber, int variant, const DriveIdentityValues &drive) {
  ModelDecision d;
  d.Kind = ModelEntryFor(productNumber);
  switch (d.Kind) {
  case ModelEntryKind::Keys: {
    const int row = SelectModelIndex(productNumber, variant);
    if (row >= 0)
      d.Name = DriveModelTable[row].Name;
    break;
  }
  case ModelEntryKind::FixedRule:
    for (const RuleClause &c : kFixedRules) {
      if (c.Product == productNumber && ClauseMatches(c, variant, drive)) {
        d.Name = c.Name;
        break;
      }
    }
    break;
  case ModelEntryKind::None:
    break;
  }
  return d;
}

std::vector<std::u16string> FixedRuleModelNames() {
  std::vector<std::u16string> names;
  for (const RuleClause &c : kFixedRules)
    names.emplace_back(c.Name);
  return names;
}

} // namespace tavrin

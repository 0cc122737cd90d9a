// The field table of DFacHotKey.
#include "pelo_data/DFacHotKey.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DFacHotKey::kKEYM,            "KEYM",            FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::kRDRV,            "RDRV",            FieldType::kInteger, 0,    255, 0},
    {DFacHotKey::kGDRV,            "GDRV",            FieldType::kInteger, 0,    255, 0},
    {DFacHotKey::kBDRV,            "BDRV",            FieldType::kInteger, 0,    255, 0},
    {DFacHotKey::kRCUT,            "RCUT",            FieldType::kInteger, -255, 255, 0},
    {DFacHotKey::kGCUT,            "GCUT",            FieldType::kInteger, -255, 255, 0},
    {DFacHotKey::kBCUT,            "BCUT",            FieldType::kInteger, -255, 255, 0},
    {DFacHotKey::khkoptav,         "hkoptav",         FieldType::kInteger, 0,    11,  0},
    {DFacHotKey::khkoptbal,        "hkoptbal",        FieldType::kInteger, 0,    2,   0},
    {DFacHotKey::khkparentalLT,    "hkparentalLT",    FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::khksubstitle,     "hksubstitle",     FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::khkgreenM,        "hkgreenM",        FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::khkredM,          "hkredM",          FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::khkokOK,          "hkokOK",          FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::khkAUTO,          "hkAUTO",          FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::khkPMOD,          "hkPMOD",          FieldType::kInteger, 0,    3,   0},
    {DFacHotKey::khkflag,          "hkflag",          FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::khkS2,            "hkS2",            FieldType::kInteger, 0,    5,   0},
    {DFacHotKey::kIsFalsePowerOff, "IsFalsePowerOff", FieldType::kInteger, 0,    1,   0},
    {DFacHotKey::ktest,            "test",            FieldType::kInteger, 0,    100, 0},
};

// The three DRV fields take 0 to 255, but the three CUT fields are signed and take -255 to 255, so
// a value of -10 is valid for RCUT and out of range for RDRV. Names are matched by comparison, so
// spellings such as hksubstitle are part of the lookup: correcting one here would mean changing
// each place that asks for it.
PELO_DATA_TABLE(DFacHotKey, pelodata::NameRule::kCompare, kRows);

}  // namespace

// Not every hk field is a plain 0 or 1: hkoptav goes up to 11, hkoptbal to 2, hkPMOD to 3 and hkS2
// to 5. Code that toggles a field by flipping between two values would miss the rest of these
// ranges.
DFacHotKey::DFacHotKey(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}

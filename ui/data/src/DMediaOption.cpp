// The field table of DMediaOption.
#include "pelo_data/DMediaOption.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DMediaOption::kMultiMediaOption, "MultiMediaOption",  FieldType::kInteger, 0, 2, 0},
    {DMediaOption::kMediaOption,      "MediaOption",       FieldType::kInteger, 0, 3, 0},
    {DMediaOption::kMultiMediaFlag,   "MultiMediaFlag",    FieldType::kInteger, 0, 1, 0},
    {DMediaOption::kLoading,          "Loading",           FieldType::kInteger, 0, 1, 0},
    {DMediaOption::kIPAuto,           "IPAuto",            FieldType::kInteger, 0, 1, 0},
    {DMediaOption::kIPAddress1,       "IPAddress1",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPAddress2,       "IPAddress2",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPAddress3,       "IPAddress3",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPAddress4,       "IPAddress4",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPAddress5,       "IPAddress5",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPAddress6,       "IPAddress6",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPAddress7,       "IPAddress7",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPAddress8,       "IPAddress8",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask1,          "IPMask1",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask2,          "IPMask2",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask3,          "IPMask3",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask4,          "IPMask4",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask5,          "IPMask5",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask6,          "IPMask6",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask7,          "IPMask7",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPMask8,          "IPMask8",           FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kMASK,             "MASK",              FieldType::kString,  0, 0, 32},
    {DMediaOption::kIP,               "IP",                FieldType::kString,  0, 0, 32},
    {DMediaOption::kIPGateway1,       "IPGateway1",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPGateway2,       "IPGateway2",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPGateway3,       "IPGateway3",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPGateway4,       "IPGateway4",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPGateway5,       "IPGateway5",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPGateway6,       "IPGateway6",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPGateway7,       "IPGateway7",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPGateway8,       "IPGateway8",        FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kDNSAuto,          "DNSAuto",           FieldType::kInteger, 0, 1, 0},
    {DMediaOption::kIPDNSPrimary1,    "IPDNSPrimary1",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSPrimary2,    "IPDNSPrimary2",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSPrimary3,    "IPDNSPrimary3",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSPrimary4,    "IPDNSPrimary4",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSPrimary5,    "IPDNSPrimary5",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSPrimary6,    "IPDNSPrimary6",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSPrimary7,    "IPDNSPrimary7",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSPrimary8,    "IPDNSPrimary8",     FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond1,     "IPDNSSecond1",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond2,     "IPDNSSecond2",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond3,     "IPDNSSecond3",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond4,     "IPDNSSecond4",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond5,     "IPDNSSecond5",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond6,     "IPDNSSecond6",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond7,     "IPDNSSecond7",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kIPDNSSecond8,     "IPDNSSecond8",      FieldType::kInteger, 0, 255, 0},
    {DMediaOption::kMACAddress,       "MACAddress",        FieldType::kString,  0, 0, 20},
    {DMediaOption::kConnectTest,      "ConnectTest",       FieldType::kInteger, 0, 1, 0},
};

// This ties the fifty rows to the class and yields the kTable that the constructor passes on.
// Forty of the rows are numbers from 0 to 255, in five groups of eight: address, mask, gateway,
// primary DNS and second DNS. IP and MASK are separate text rows of up to 32 characters, and
// nothing in the table links them to the numbered parts, so code that sets one form has to set the
// other itself. MACAddress allows 20 characters, enough for the 17 of six hex pairs with
// separators. Rows must stay in index order, since a field constant doubles as a row position.
PELO_DATA_TABLE(DMediaOption, pelodata::NameRule::kCompare, kRows);

}  // namespace

// The class adds no work of its own here: the base gets the table, the item count and the slot,
// and the body is empty. Neither argument is checked or changed on the way, so a count of zero or
// a null slot reaches TableDataSet as given. kTable has to be defined above this line, and it sits
// in the unnamed namespace, which keeps it private to this source file. The sibling sources reuse
// the names kRows and kTable for their own tables, so joining two of them into one translation
// unit would make the names clash.
DMediaOption::DMediaOption(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}

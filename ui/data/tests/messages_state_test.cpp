// What the sets of messages, network and screen state promise beyond the shared checks: the names
// as the UI description spells them, the limits alike for any item, the message box's fields
// without a name, values stored as given and texts cut at their capacity, real Japanese text, the
// message box built twice on its slot, and passwords that never reach a report.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "data_set_harness.h"
#include "messages_state_cases.h"
#include "messages_state_stand_ins.h"
#include "pelo/object.h"
#include "pelo_data/DBoardInfo.h"
#include "pelo_data/DMail.h"
#include "pelo_data/DMediaOption.h"
#include "pelo_data/DMessageBox.h"
#include "pelo_data/DString.h"
#include "pelo_data/DVariable.h"
#include "real_text.h"
#include "tvtest/tvtest.h"

namespace datatest {
namespace {

using peloxx::TextEncoding;

// The class's case with `itemCount` items (on its slot); with -1 its first case.
const SetCase& CaseOf(const char* className, int itemCount = -1) {
  // Goes through the cases in table order and passes over those without a slot, because callers go
  // on to use the bench's slot. "DMail" with -1 gives the case of 0 items, with 3 the second DMail
  // case.
  for (const SetCase& c : MessagesAndStateCases())
    if (std::strcmp(c.className, className) == 0 && c.slotName && (itemCount < 0 || c.itemCount == itemCount))
      return c;
  // ADD_FAILURE records the failure and carries on; FAIL would expand to a plain return, which a
  // function returning a reference cannot have.
  ADD_FAILURE() << "no case " << className << " " << itemCount;
  // Some valid reference has to be returned, so the caller continues with the first case although
  // the test has already failed.
  return MessagesAndStateCases().front();
}

// Builds the string from pointer and length, so NUL bytes inside a text survive and can be
// compared. The count starts at 99 so that a GetString which leaves it unwritten is not mistaken
// for an empty text.
std::string TextAt(peloxx::IDataSlot& slot, int item, int field, TextEncoding* encoding = nullptr) {
  unsigned int bytes = 99;
  const char* p = static_cast<const char*>(slot.GetString(item, field, &bytes, encoding));
  return std::string(p, bytes);
}

// A name the set does not know answers index 0 and the integer type. For DMail that equals the
// answer for "CurrentMail", so "IsUnreadMail" is told from the real "IsUnReadMail" only because
// the latter must give 6.
TEST(MessagesAndState, NamesAreSpeltAsTheUiDescriptionSpellsThem) {
  DebugCapture capture;  // the unknown names' reports
  struct {
    const char* className;
    const char* name;
    int index, type;
  } rows[] = {
      {"DBoardInfo", "Delete", 4, kInteger},
      {"DBoardInfo", "InfoContent", 1, kString},
      {"DMail", "DisplayContent", 7, kString},
      {"DMail", "IsUnReadMail", 6, kInteger},
      {"DMail", "IsUnreadMail", 0, kInteger},
      {"DMediaOption", "IP", 22, kString},
      {"DMediaOption", "IPAuto", 4, kInteger},
      {"DMediaOption", "IPA", 0, kInteger},  // names are compared whole
      {"DMediaOption", "IPAutomatic", 0, kInteger},
      {"DMediaOption", "MACAddress", 48, kString},
      {"DMediaOption", "ConnectTest", 49, kInteger},
      {"DMediaOption", "IPDNSSecond8", 47, kInteger},
      {"DMessageBox", "EWSChannel", 13, kString},
      {"DMessageBox", "TuneEWS", 15, kInteger},
      {"DMessageBox", "ESDownload", 18, kString},
      {"DMessageBox", "IsUserSet", 19, kInteger},
      {"DMessageBox", "isUserSet", 0, kInteger},
      {"DVariable", "Password2", 15, kString},
      {"DVariable", "Numberhelpinfoindicateindex", 35, kInteger},
      {"DVariable", "NumberHelpInfoIndicateIndex", 0, kInteger},
      {"DVariable", "InitialConformButton", 38, kInteger},
      {"DVariable", "", 0, kInteger},
      // One field: every name selects it, only "Text" is of type text.
      {"DString", "Text", 0, kString},
      {"DString", "text", 0, kInteger},
      {"DString", "Password2", 0, kInteger},
      {"DString", "", 0, kInteger},
  };
  for (const auto& row : rows) {
    // Every case of the class is tried, with each of its item counts and, for DString, without a
    // slot as well, since the answers about names must not depend on either.
    for (const SetCase& c : MessagesAndStateCases()) {
      if (std::strcmp(c.className, row.className) != 0) continue;
      Subject subject(c);
      // With a bench the set is fetched back from the slot, which also shows that the constructor
      // put it there; a case without a slot has no bench and is asked directly.
      peloxx::IDataSet& set = subject.bench() ? *subject.bench()->slot().GetDataSet() : subject.set();
      EXPECT_EQ(set.GetFieldIndex(row.name), row.index) << CaseName(c) << " " << row.name;
      EXPECT_EQ(set.GetFieldType(row.name), row.type) << CaseName(c) << " " << row.name;
    }
  }
}

TEST(MessagesAndState, LimitsAnswerAlikeForAnyItemAndWithNoItems) {
  DebugCapture capture;
  struct {
    const char* className;
    int field, max, maxLength;
  } rows[] = {
      {"DMessageBox", DMessageBox::kMessageID, 500, 0},
      {"DMessageBox", DMessageBox::kStringID, 100, 0},
      {"DMessageBox", DMessageBox::kMessageInfo, 0, 30},
      {"DMediaOption", DMediaOption::kIPAddress1, 255, 0},
      {"DMediaOption", DMediaOption::kIPDNSSecond8, 255, 0},
      {"DMediaOption", DMediaOption::kMultiMediaOption, 2, 0},
      {"DMediaOption", DMediaOption::kMASK, 0, 32},
      {"DMediaOption", DMediaOption::kIP, 0, 32},
      {"DMediaOption", DMediaOption::kMACAddress, 0, 20},
      {"DVariable", DVariable::kManualSettingIndex, 3, 0},
      {"DVariable", DVariable::kPassword1, 0, 6},
      {"DVariable", DVariable::kPassword2, 0, 6},
      {"DMail", DMail::kMailName, 0, 60},
      {"DMail", DMail::kMailContent, 0, 500},
      {"DBoardInfo", DBoardInfo::kInfoContent, 0, 500},
      {"DString", DString::kText, 0, 16},
  };
  for (const auto& row : rows) {
    // The class's first count and then 0. DMessageBox runs with 1 item and with none; DMail, whose
    // first case already has 0, runs twice with none.
    for (int itemCount : {CaseOf(row.className).itemCount, 0}) {
      // A copy, because the item count is changed on the next line and the table's own cases are
      // shared by the other tests.
      SetCase c = CaseOf(row.className);
      c.itemCount = itemCount;
      Subject subject(c);
      peloxx::IDataSlot& slot = subject.bench()->slot();
      // Items below, inside and far beyond the set, up to both ends of int. A limit looked up
      // through the item's storage would fail here; one that depends on the field alone answers
      // the same for all six.
      for (int item : {INT_MIN, -1, 0, 1, 3, INT_MAX}) {
        SCOPED_TRACE(CaseName(c) + " field " + std::to_string(row.field) + " item " + std::to_string(item));
        EXPECT_EQ(slot.GetMaxValue(item, row.field), row.max);
        EXPECT_EQ(slot.GetMaxLength(item, row.field), row.maxLength);
        EXPECT_EQ(slot.GetMinValue(item, row.field), 0);
      }
    }
  }
}

TEST(MessagesAndState, TheMessageBoxFieldsWithoutANameAnswerNothingAndKeepNothing) {
  DebugCapture capture;
  const SetCase& c = CaseOf("DMessageBox");
  Subject subject(c);
  peloxx::IDataSlot& slot = subject.bench()->slot();
  // Taken before the writes, so that the comparison after the loop also catches a value that
  // landed in a neighbouring named field.
  const Snapshot before = Take(c, subject.set());
  // These are the rows of kMessageBox whose name is nullptr. All three setters are tried on each
  // before anything is read back.
  for (int field : {2, 3, 5, 6, 8, 9, 10, 11}) {
    SCOPED_TRACE(field);
    slot.SetInteger(0, field, 7);
    slot.SetString(0, field, "kept?", 5, peloxx::TextEncodingByte);
    slot.SetChar(0, field, 0, 'x');
    EXPECT_EQ(slot.GetInteger(0, field), 0);
    EXPECT_EQ(TextAt(slot, 0, field), "");
    EXPECT_EQ(slot.GetChar(0, field, 0), 0);
    EXPECT_EQ(slot.GetMaxValue(0, field), 0);
    EXPECT_EQ(slot.GetMaxLength(0, field), 0);
  }
  EXPECT_TRUE(Take(c, subject.set()) == before);
  // Fields without a name still count: the total is 20, not the 12 that have one.
  EXPECT_EQ(slot.GetFieldCount(), 20);
}

// The limits are information for the caller and not a clamp. IPAddress1 has a maximum of 255 but
// gives back 300, and IPGateway8 gives back -1 although its minimum is 0.
TEST(MessagesAndState, IntegersAreStoredAsGivenBeyondTheirLimits) {
  DebugCapture capture;
  struct {
    const char* className;
    int itemCount, item, field, value;
  } rows[] = {
      {"DMail", 3, 2, DMail::kCurrentMail, 250},
      {"DMediaOption", 1, 0, DMediaOption::kIPAddress1, 300},
      {"DMediaOption", 1, 0, DMediaOption::kIPGateway8, -1},
      {"DMessageBox", 1, 0, DMessageBox::kMessageID, 600},
      {"DVariable", 1, 0, DVariable::kManualSettingIndex, 4},
      {"DBoardInfo", 3, 1, DBoardInfo::kDelete, INT_MIN},
  };
  for (const auto& row : rows) {
    // The item count picks a case in which the row's item exists; for DMail item 2 is the last of
    // 3.
    Subject subject(CaseOf(row.className, row.itemCount));
    peloxx::IDataSlot& slot = subject.bench()->slot();
    slot.SetInteger(row.item, row.field, row.value);
    EXPECT_EQ(slot.GetInteger(row.item, row.field), row.value) << row.className << " field " << row.field;
  }
}

// What is kept is the smaller of the given size and the max length plus one. DString's Text has
// length 16: 10 bytes stay 10, and 20 become 17. MailName with 61 bytes fills its capacity exactly
// and loses nothing.
TEST(MessagesAndState, TextsKeepTheirCapacityAndTouchNothingElse) {
  DebugCapture capture;
  struct {
    const char* className;
    int itemCount, item, field;
    unsigned int given, kept;
  } rows[] = {
      {"DBoardInfo", 3, 2, DBoardInfo::kInfoContent, 600, 501},
      {"DMail", 3, 0, DMail::kMailName, 61, 61},
      {"DMail", 3, 0, DMail::kMailName, 70, 61},
      {"DMediaOption", 1, 0, DMediaOption::kMACAddress, 17, 17},
      {"DMediaOption", 1, 0, DMediaOption::kMACAddress, 30, 21},
      {"DMessageBox", 1, 0, DMessageBox::kEventRelayChannel, 25, 21},
      {"DMessageBox", 1, 0, DMessageBox::kMessageInfo, 40, 31},
      {"DVariable", 1, 0, DVariable::kPassword2, 9, 7},
      {"DString", 4, 3, DString::kText, 10, 10},
      {"DString", 4, 1, DString::kText, 20, 17},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.className) + " field " + std::to_string(row.field) + " given " +
                 std::to_string(row.given));
    const SetCase& c = CaseOf(row.className, row.itemCount);
    Subject subject(c);
    peloxx::IDataSlot& slot = subject.bench()->slot();
    const Snapshot before = Take(c, subject.set());
    std::string text(row.given, '\0');
    // The letters run from A to W and start again at byte 23, so neighbouring bytes differ and a
    // text stored one byte off would not compare equal.
    for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('A' + k % 23);
    slot.SetString(row.item, row.field, text.data(), row.given, peloxx::TextEncodingByte);
    // Starts at a value other than the expected one, so the check below passes only if GetString
    // really writes the encoding.
    TextEncoding e = static_cast<TextEncoding>(9);
    EXPECT_EQ(TextAt(slot, row.item, row.field, &e), text.substr(0, row.kept));
    EXPECT_EQ(e, peloxx::TextEncodingByte);
    // Nothing else changed: the other items' same field and this item's other fields.
    slot.SetString(row.item, row.field, "", 0, peloxx::TextEncodingByte);
    // The field was empty in the fresh set, so clearing it must bring back the first snapshot. A
    // byte that spilled into another field or item would still be there.
    EXPECT_TRUE(Take(c, subject.set()) == before);
  }
}

// InfoName has max length 40, so offsets 0 to 40 can be written. Writing offset 30 of an empty
// text gives 31 bytes: 30 NULs and the letter.
TEST(MessagesAndState, ACharacterBeyondAnEmptyTitleIsPaddedWithNulsUpToTheCapacity) {
  DebugCapture capture;
  Subject subject(CaseOf("DBoardInfo", 3));
  peloxx::IDataSlot& slot = subject.bench()->slot();
  slot.SetChar(0, DBoardInfo::kInfoName, 30, 'A');
  EXPECT_EQ(TextAt(slot, 0, DBoardInfo::kInfoName), std::string(30, '\0') + "A");
  // Offset 41 is the first one outside. It is tried on a text with content and on an empty one;
  // neither may grow or change.
  slot.SetChar(0, DBoardInfo::kInfoName, 41, 'B');  // the capacity is 41
  slot.SetChar(1, DBoardInfo::kInfoName, 41, 'B');
  EXPECT_EQ(TextAt(slot, 0, DBoardInfo::kInfoName), std::string(30, '\0') + "A");
  EXPECT_EQ(TextAt(slot, 1, DBoardInfo::kInfoName), "");
  slot.SetChar(1, DBoardInfo::kInfoName, 40, 'C');  // the last character of the capacity
  EXPECT_EQ(TextAt(slot, 1, DBoardInfo::kInfoName), std::string(40, '\0') + "C");
}

// The cue texts of the subtitle file, joined, in EUC-JP made by iconv; the characters EUC-JP lacks
// (and the few that would take other than one or two bytes) left out.
std::string CueTexts(const std::string& path) {
  std::ifstream in(path);
  std::string utf8;
  for (std::string line; std::getline(in, line);) {
    // getline removes only the line feed, so a file with CRLF ends would leave a carriage return
    // that keeps blank lines from looking empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Cue numbers are lines of digits only. The three bytes of the UTF-8 byte order mark are
    // allowed among them because they can precede the first number in the file.
    const bool number = !line.empty() && line.find_first_not_of("0123456789\xEF\xBB\xBF") == std::string::npos;
    if (line.empty() || number || line.find("-->") != std::string::npos) continue;
    utf8 += line;
  }
  std::string euc;
  for (size_t k = 0; k < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[k]);
    // The lead byte gives the length of the UTF-8 sequence: 0xE3, which starts a hiragana letter,
    // lies between 0xE0 and 0xF0 and so means 3 bytes.
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::string one;
    // Converted one character at a time, since a single character missing from EUC-JP would make
    // Iconv reject the whole string. Two-byte results must start at 0xA1 or above, which drops
    // half-width katakana (lead 0x8E); the loops that later measure characters by their first byte
    // rely on that.
    if (Iconv("EUC-JP", "UTF-8", utf8.substr(k, n), &one) &&
        (one.size() == 1 || (one.size() == 2 && static_cast<unsigned char>(one[0]) >= 0xA1)))
      euc += one;
    k += n;
  }
  return euc;
}

TEST(MessagesAndStateRealText, SubtitlesInAMailAndABoardMessageAreCutInsideACharacter) {
  const std::string path = tvtest::FixturePath("johnoneil-arib/Chibi_Maruko-chan_(2014.02.23).srt");
  if (path.empty()) GTEST_SKIP() << "fixture not available";
  std::string text = CueTexts(path);
  // An assertion and not an expectation: the loop below reads the text around byte 500, and the
  // cut checks need more than 501 bytes. A file that could not be opened gives an empty text and
  // stops here.
  ASSERT_GT(text.size(), 1000u);
  // Shift the text by a byte of ASCII until a two-byte character starts at byte 500, so that the
  // 501 bytes kept end inside it.
  for (int shifts = 0; shifts < 2; ++shifts) {
    // Steps by whole characters and ends at 500 or 501. At 501 a two-byte character began at 499;
    // the space put in front moves it to 500, and the next pass finds it and stops.
    size_t at = 0;
    while (at < 500) at += static_cast<unsigned char>(text[at]) >= 0xA1 ? 2 : 1;
    if (at == 500 && static_cast<unsigned char>(text[500]) >= 0xA1) break;
    text.insert(text.begin(), ' ');
  }
  SlotBench mail("DataMail"), board("DataBoardInfo");
  // The result of new is not kept because the slot's reference holds the set for as long as the
  // bench lives.
  new DMail(3, &mail.slot());
  new DBoardInfo(1, &board.slot());
  ExpectCutInsideACharacter(mail.slot(), 2, DMail::kMailContent, text);
  ExpectCutInsideACharacter(board.slot(), 0, DBoardInfo::kInfoContent, text);
  // The whole characters of its first 60 bytes round-trip in a title.
  size_t end = 0;
  // Adds whole characters while they fit in 60 bytes. If a two-byte character would start at byte
  // 59, the loop stops there and the title gets 59 bytes.
  for (;;) {
    const size_t n = static_cast<unsigned char>(text[end]) >= 0xA1 ? 2 : 1;
    if (end + n > 60) break;
    end += n;
  }
  ExpectRoundTrip(mail.slot(), 0, DMail::kMailName, text.substr(0, end));
}

TEST(MessagesAndState, TheSecondMessageBoxReplacesTheFirstWhichIsDestroyed) {
  // Declared outside the block, because the message box's destructor writes through this pointer
  // when the bench goes at the end of the block.
  int destructions = 0;
  {
    SlotBench bench("DataMessageBox");
    MessageBoxStartUp startUp(&bench.slot(), &destructions);
    EXPECT_EQ(destructions, 1);  // the first, by the slot, as the second took its place
    MessageBoxStandIn& kept = startUp.messageBox();
    EXPECT_EQ(bench.slot().GetDataSet(), &kept);
    // Hold returns the new count, so 2 means it was 1 before. The Release that follows takes it
    // back to 1; without it the box would outlive the bench and the final count of 2 destructions
    // would not be reached.
    EXPECT_EQ(kept.Hold(), 2);  // the slot's reference is the only one
    EXPECT_EQ(kept.Release(), 1);
    kept.messageId = 42;
    // The number was set on the object and is read through the slot, so the slot calls the
    // overriding GetInteger. The text below goes the other way, into the base set's own storage.
    EXPECT_EQ(bench.slot().GetInteger(0, DMessageBox::kMessageID), 42);
    bench.slot().SetString(0, DMessageBox::kEWSChannel, "NHK", 3, peloxx::TextEncodingByte);
    EXPECT_EQ(TextAt(bench.slot(), 0, DMessageBox::kEWSChannel), "NHK");
  }
  EXPECT_EQ(destructions, 2);
}

TEST(MessagesAndStateStandIns, BoardInformationAndMailAnswerFromTheirStoresOverNoItems) {
  DebugCapture capture;
  SlotBench boardBench("DataBoardInfo"), mailBench("DataMail");
  auto* board = new BoardInfoStandIn(&boardBench.slot());
  auto* mail = new MailStandIn(&mailBench.slot());
  peloxx::DataSlot& boardSlot = boardBench.slot();
  peloxx::DataSlot& mailSlot = mailBench.slot();
  EXPECT_EQ(boardSlot.GetItemCount(), 0);
  EXPECT_EQ(TextAt(boardSlot, 0, DBoardInfo::kInfoName), "");
  board->entries.resize(2);
  board->entries[1].texts[DBoardInfo::kInfoName] = "Notice";
  board->entries[1].integers[DBoardInfo::kTotalInfo] = 2;
  mail->entries.resize(3);
  mail->entries[2].texts[DMail::kMailContent] = "Hello";
  EXPECT_EQ(boardSlot.GetItemCount(), 2);
  EXPECT_EQ(TextAt(boardSlot, 1, DBoardInfo::kInfoName), "Notice");
  EXPECT_EQ(boardSlot.GetInteger(1, DBoardInfo::kTotalInfo), 2);
  EXPECT_EQ(mailSlot.GetItemCount(), 3);
  EXPECT_EQ(TextAt(mailSlot, 2, DMail::kMailContent), "Hello");
  EXPECT_EQ(TextAt(mailSlot, 1, DMail::kMailContent), "");
  mailSlot.SetInteger(1, DMail::kIsOpen, 1);
  EXPECT_EQ(mail->entries[1].integers[DMail::kIsOpen], 1);
  // The set's own: names, types and limits; its 0 items keep nothing written past the store.
  EXPECT_EQ(mailSlot.GetDataSet()->GetFieldIndex("IsUnReadMail"), DMail::kIsUnReadMail);
  EXPECT_EQ(mailSlot.GetMaxLength(2, DMail::kMailContent), 500);
  EXPECT_EQ(boardSlot.GetMaxValue(1, DBoardInfo::kCurrentInfo), 100);
  boardSlot.SetChar(1, DBoardInfo::kInfoContent, 0, 'x');
  EXPECT_EQ(boardSlot.GetChar(1, DBoardInfo::kInfoContent, 0), 0);
}

TEST(MessagesAndStateStandIns, TheListeningNetworkAnswersOneItemAndCountsBothFacesOnce) {
  DebugCapture capture;
  SlotBench bench("DataMediaOption");
  auto* network = new ListeningNetwork(&bench.slot());
  peloxx::PELOList<peloxx::IEventListener, true> listeners;  // as the root object keeps them
  listeners.AddElement(network);
  // The slot holds one reference and the list another, so this is the third. Releasing through the
  // listener face then gives 2, which shows that both bases share a single count.
  EXPECT_EQ(network->Hold(), 3);
  EXPECT_EQ(static_cast<peloxx::IEventListener*>(network)->Release(), 2);
  peloxx::DataSlot& slot = bench.slot();
  network->own.texts[DMediaOption::kMACAddress] = "00:11:22:33:44:55";
  slot.SetInteger(0, DMediaOption::kIPAddress1, 192);
  EXPECT_EQ(network->own.integers[DMediaOption::kIPAddress1], 192);
  EXPECT_EQ(slot.GetItemCount(), 1);
  EXPECT_EQ(slot.GetInteger(0, DMediaOption::kIPAddress1), 192);
  EXPECT_EQ(slot.GetInteger(1, DMediaOption::kIPAddress1), 0);
  EXPECT_EQ(TextAt(slot, 0, DMediaOption::kMACAddress), "00:11:22:33:44:55");
  EXPECT_EQ(TextAt(slot, 0, DMediaOption::kIP), "");
  EXPECT_EQ(slot.GetDataSet()->GetFieldType("MACAddress"), 1);
  listeners.ReleaseElements();
  EXPECT_EQ(slot.GetDataSet(), network);  // the slot's reference remains
}

TEST(MessagesAndStateStandIns, TheManualSettingIsReadThroughTheVariablesSlot) {
  SlotBench bench("DataVariable");
  new DVariable(1, &bench.slot());
  // The reader looks up the field's index in its constructor, so the set must already be on the
  // slot. On an empty slot the index would be -1 and Read would give 0 for good.
  ManualSettingReader reader(&bench.slot());
  EXPECT_EQ(reader.Read(), 0);
  bench.Bind();
  // Drops whatever the control recorded while binding, so that the comparison below sees only the
  // update caused by the write.
  bench.control().calls.clear();
  bench.binding().SetInteger(0, DVariable::kManualSettingIndex, 2);  // as a screen writes it
  EXPECT_EQ(bench.control().calls, (std::vector<pelotest::RecordingControl::Call>{
                                       {peloxx::kUpdateData, 0, DVariable::kManualSettingIndex}}));
  EXPECT_EQ(reader.Read(), 2);
  bench.Unbind();
}

TEST(MessagesAndState, NoPasswordCharacterReachesAReport) {
  DebugCapture capture;
  const SetCase& c = CaseOf("DVariable");
  Subject subject(c);
  peloxx::IDataSlot& slot = subject.bench()->slot();
  const std::string password = "~^`|{}~^`";  // none of these appears in a report's own words
  const unsigned int n = static_cast<unsigned int>(password.size());
  // The password has 9 characters and the fields keep 7. The calls after the check aim outside the
  // single item, at offset 7 just past the capacity and at the wrong type, to provoke reports
  // while the password is at hand.
  for (int field : {DVariable::kPassword1, DVariable::kPassword2}) {
    slot.SetString(0, field, password.data(), n, peloxx::TextEncodingByte);
    EXPECT_EQ(TextAt(slot, 0, field), password.substr(0, 7));
    slot.SetString(1, field, password.data(), n, peloxx::TextEncodingByte);
    slot.SetString(-1, field, password.data(), n, peloxx::TextEncodingByte);
    slot.SetChar(0, field, 7, '~');
    slot.SetChar(0, field, 1000, '^');
    slot.GetChar(0, field, 7);
    slot.GetString(1, field, nullptr, nullptr);
    slot.SetInteger(0, field, '~');
  }
  // The set's last field is 38, so 39 and -1 are the nearest indices outside it on either side.
  slot.SetString(0, 39, password.data(), n, peloxx::TextEncodingByte);
  slot.SetString(0, -1, password.data(), n, peloxx::TextEncodingByte);
  const std::vector<std::string> lines = capture.Take();
  // Without this the loop below would pass on an empty capture and prove nothing.
  EXPECT_GE(lines.size(), 5u);
  // find_first_of searches for any one of the characters, so even a single leaked character fails,
  // not just the whole password.
  for (const std::string& line : lines) EXPECT_EQ(line.find_first_of(password), std::string::npos) << line;
}

}  // namespace
}  // namespace datatest
